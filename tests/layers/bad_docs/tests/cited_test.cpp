// An empty test case whose body checks nothing, so it passes whenever run.
TEST(Cited, StillHere) {}
