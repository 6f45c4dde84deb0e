// The cipher: the published block vectors, keys, bulk operations, the
// field text form, key files and the `belvane field` command.
#include "../data/cli_run.hpp"
#include "../data/temp_dir.hpp"
#include "../error_number.hpp"
#include "cipher/blowfish.hpp"
#include "cipher/blowfish_string.hpp"
#include "cipher/byte_utils.hpp"
#include "cipher/field.hpp"
#include "cipher/unsigned_word.hpp"
#include "text/strings.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <limits>
#include <random>
#include <thread>

using namespace belvane;
using namespace belvane::cipher;
using belvane::test::ErrorNumber;
using namespace std::string_literals;

namespace {

std::vector<std::uint8_t> Hex(std::string_view hex) {
  std::vector<std::uint8_t> out(hex.size() / 2);
  HexToBytes(hex, out);
  return out;
}

std::uint64_t Block(std::string_view hex) { return std::stoull(std::string(hex), nullptr, 16); }

// Enciphers one block given as 16 hex digits through the block API and checks
// that deciphering gives it back.
std::uint64_t EncipherChecked(std::uint64_t plain) {
  auto l = static_cast<std::uint32_t>(plain >> 32);
  auto r = static_cast<std::uint32_t>(plain);
  BlowfishEncipherBlock(l, r);
  const std::uint64_t out = std::uint64_t{l} << 32 | r;
  BlowfishDecipherBlock(l, r);
  EXPECT_EQ(std::uint64_t{l} << 32 | r, plain);
  return out;
}

struct Vector {
  const char* key;
  const char* plain;
  const char* cipher;
};

// Published variable-key ECB vectors: the all-zero and all-one keys and
// blocks, and keys of mixed bits.
constexpr Vector kVariableKey[] = {
    {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
    {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
    {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
    {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
    {"E0FEE0FEF1FEF1FE", "0123456789ABCDEF", "C39E072D9FAC631D"},
};

// The published set-key vectors: the first 1 to 24 bytes of this key, plain
// block FEDCBA9876543210.
constexpr const char* kSetKeyKey = "F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677";
constexpr const char* kSetKeyCipher[] = {
    "F9AD597C49DB005E", "E91D21C1D961A6D6", "E9C2B70A1BC65CF3", "BE1E639408640F05",
    "B39E44481BDB1E6E", "9457AA83B1928C0D", "8BB77032F960629D", "E87A244E2CC85E82",
    "15750E7A4F4EC577", "122BA70B3AB64AE0", "3A833C9AFFC537F6", "9409DA87A90F6BF2",
    "884F80625060B8B4", "1F85031C19E11968", "79D9373A714CA34F", "93142887EE3BE15C",
    "03429E838CE2D14B", "A4299E27469FF67B", "AFD5AED1C1BC96A8", "10851C0E3858DA9F",
    "E6F51ED79B9DB21F", "64A6E14AFD36B46F", "80C7D7D45A5479AD", "05044B62FA52D080",
};

// Key text of the bytes 0x00 to 0x23, a key of the tests' own.
const std::string kTestKey =
    "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F20212223";

std::string AllBytes() {
  std::string all;
  for (int b = 0; b < 256; ++b)
    all.push_back(static_cast<char>(b));
  return all;
}

// Raw ECB over whole blocks, to see and to make padding directly.
std::string Ecb(std::string data, bool encipher) {
  std::span<std::uint8_t> bytes(reinterpret_cast<std::uint8_t*>(data.data()), data.size());
  encipher ? BlowfishEncipherBytes(bytes) : BlowfishDecipherBytes(bytes);
  return data;
}

class FieldTest : public ::testing::Test {
protected:
  void SetUp() override { SetFieldKeyText(kTestKey); }
  void TearDown() override { ResetFieldKey(); }
};

} // namespace

TEST(BlowfishVectors, VariableKeysSetKeyLengths1To24AndBulkOperations) {
  for (const Vector& v : kVariableKey) {
    ASSERT_TRUE(BlowfishInitKey(Hex(v.key), 8));
    EXPECT_EQ(EncipherChecked(Block(v.plain)), Block(v.cipher)) << "key " << v.key;
  }
  const auto key = Hex(kSetKeyKey);
  for (int len = 1; len <= 24; ++len) {
    ASSERT_TRUE(BlowfishInitKey(key, len));
    EXPECT_EQ(EncipherChecked(Block("FEDCBA9876543210")), Block(kSetKeyCipher[len - 1]))
        << "key length " << len;
  }

  // The bulk operations match the block operation.
  ASSERT_TRUE(BlowfishInitKey(Hex(kSetKeyKey), 24));
  // 0 to 11 blocks: four side by side, the tails of one to three, and both.
  for (std::size_t blocks = 0; blocks <= 11; ++blocks) {
    std::vector<std::uint32_t> plain(blocks * 2);
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < plain.size(); ++i) {
      plain[i] = static_cast<std::uint32_t>(0x9E3779B9u * (i + 1));
      for (std::uint8_t b : WordToBytes(plain[i]))
        bytes.push_back(b);
    }
    std::vector<std::uint32_t> words = plain, expected = plain;
    for (std::size_t i = 0; i < plain.size(); i += 2)
      BlowfishEncipherBlock(expected[i], expected[i + 1]);
    auto bytesAsWords = [&] {
      std::vector<std::uint32_t> out;
      for (std::size_t i = 0; i < bytes.size(); i += 4)
        out.push_back(BytesToWord(bytes[i], bytes[i + 1], bytes[i + 2], bytes[i + 3]));
      return out;
    };
    BlowfishEncipherWords(words);
    BlowfishEncipherBytes(bytes);
    EXPECT_EQ(words, expected) << blocks << " blocks";
    EXPECT_EQ(bytesAsWords(), expected) << blocks << " blocks";
    BlowfishDecipherWords(words);
    BlowfishDecipherBytes(bytes);
    EXPECT_EQ(words, plain) << blocks << " blocks";
    EXPECT_EQ(bytesAsWords(), plain) << blocks << " blocks";
  }
  // Partial blocks are refused and left as they are.
  std::vector<std::uint8_t> bytes(12, 0xAB);
  std::vector<std::uint32_t> words(3, 7);
  EXPECT_THROW(BlowfishEncipherBytes(bytes), Error);
  EXPECT_THROW(BlowfishDecipherWords(words), Error);
  EXPECT_EQ(bytes, std::vector<std::uint8_t>(12, 0xAB));
  EXPECT_EQ(words, std::vector<std::uint32_t>(3, 7));
}

TEST(BlowfishKey, RefusedLengthsKeepThePreviousKeyTheEmptyKeyIsOneZeroByteEachThreadItsOwn) {
  std::vector<std::uint8_t> key(60);
  for (std::size_t i = 0; i < key.size(); ++i)
    key[i] = static_cast<std::uint8_t>(i + 1);

  ASSERT_TRUE(BlowfishInitKey(key, 56));
  const BlowfishState keyed56 = BlowfishCurrentState();
  for (int bad : {57, 60, -1, -32768, 32767}) {
    EXPECT_FALSE(BlowfishInitKey(key, bad)) << bad;
    EXPECT_EQ(BlowfishCurrentState(), keyed56) << bad;
  }
  // A length within the rule but beyond the bytes given is an error, and the
  // key stays as it was.
  EXPECT_EQ(ErrorNumber([&] { BlowfishInitKey(std::span(key).first(10), 11); }), err::kSubscript);
  EXPECT_EQ(BlowfishCurrentState(), keyed56);

  InitBlowfishTables();
  EXPECT_FALSE(BlowfishKeyed());
  EXPECT_EQ(BlowfishCurrentState().P[0], 0x243F6A88u);
  EXPECT_EQ(BlowfishCurrentState().S[3][255], 0x3AC372E6u);

  // The empty key is accepted and is the key of one zero byte. (The vectors,
  // each keyed over the last, show a key's set-up owes nothing to the last.)
  ASSERT_TRUE(BlowfishInitKey({}, 0));
  EXPECT_TRUE(BlowfishKeyed());
  const BlowfishState empty = BlowfishCurrentState();
  ASSERT_TRUE(BlowfishInitKey(Hex("00"), 1));
  EXPECT_EQ(BlowfishCurrentState(), empty);
  EXPECT_EQ(EncipherChecked(0), Block("4EF997456198DD78"));

  // Each thread has its own state, starting from the bare tables.
  std::thread([&] {
    EXPECT_FALSE(BlowfishKeyed());
    BlowfishInitKey(key, 8);
  }).join();
  EXPECT_EQ(BlowfishCurrentState(), empty);
}

TEST_F(FieldTest, PaddingAndUnpaddingAndBadFieldTexts) {
  for (std::size_t n = 0; n <= 17; ++n) {
    const std::string plain(n, 'x');
    const std::string data = BlowfishEncryptString(plain);
    const std::size_t pad = 8 - n % 8;
    ASSERT_EQ(data.size(), 8 * (n / 8 + 1)) << n;
    EXPECT_EQ(Ecb(data, false), plain + std::string(pad, static_cast<char>(pad))) << n;
    EXPECT_EQ(BlowfishDecryptString(data), plain) << n;
  }
  // Only the last byte is read as the pad count, and only when it is 1 to 8.
  EXPECT_EQ(BlowfishDecryptString(Ecb("ABCDE\x01\x02\x03", true)), "ABCDE");
  EXPECT_EQ(BlowfishDecryptString(Ecb("ABCDEFG\x09", true)), "ABCDEFG\x09");
  const std::string zeroLast("ABCDEFG\0", 8);
  EXPECT_EQ(BlowfishDecryptString(Ecb(zeroLast, true)), zeroLast);
  // Bytes past the last whole block are ignored and keep no padding in.
  EXPECT_EQ(BlowfishDecryptString(BlowfishEncryptString("abc") + "XYZ"), "abc");
  EXPECT_EQ(ErrorNumber([] { BlowfishDecryptString("1234567"); }), err::kSubscript);
  EXPECT_EQ(ErrorNumber([] { BlowfishDecryptString(""); }), err::kSubscript);

  // Field texts that are no enciphered value.
  for (const char* bad : {"C8FAD48D7DE5054G", " C8FAD48D7DE50547", "ZZ"})
    EXPECT_EQ(ErrorNumber([&] { DecryptField(bad); }), err::kTypeMismatch) << bad;
  for (const char* shortText : {"C", "C8", "C8FAD48D7DE5054", "C8FAD48D7DE505"})
    EXPECT_EQ(ErrorNumber([&] { DecryptField(shortText); }), err::kSubscript) << shortText;
  // Whatever a column holds gives a value or error 9 or 13, never more (the
  // sanitizer build checks the memory side).
  std::mt19937 rng(4);
  const std::string alphabet = "0123456789ABCDEFabcdefXz \x80\xFF";
  for (int i = 0; i < 3000; ++i) {
    std::string t(rng() % 41, ' ');
    for (char& c : t)
      c = alphabet[rng() % alphabet.size()];
    const long number = ErrorNumber([&] { DecryptField(t); });
    EXPECT_TRUE(number == 0 || number == err::kSubscript || number == err::kTypeMismatch) << t;
  }
  // Under another key a well-formed text deciphers without an error.
  const std::string enc = EncryptField("Rear Door Shell L/H");
  SetFieldKeyText(std::string(72, '5'));
  std::string other;
  EXPECT_NO_THROW(other = DecryptField(enc));
  EXPECT_NE(other, "Rear Door Shell L/H");
}

TEST(ByteUtils, HexFormsAndWordsFromDoubles) {
  EXPECT_EQ(StringToHex(std::string("\x00\x0F\x10\xFF", 4)), "000F10FF");
  EXPECT_EQ(HexToString("000f10Ff"), std::string("\x00\x0F\x10\xFF", 4));
  EXPECT_EQ(HexToString(StringToHex(AllBytes())), AllBytes());

  std::uint8_t bytes[4] = {9, 9, 9, 9};
  EXPECT_EQ(HexToBytes("0A0B0", bytes), 2u);
  EXPECT_EQ((std::vector<int>{bytes[0], bytes[1], bytes[2]}), (std::vector<int>{10, 11, 9}));
  EXPECT_EQ(ErrorNumber([&] { HexToBytes("AABBCCDDEE", bytes); }), err::kSubscript);
  EXPECT_EQ(bytes[0], 10); // nothing written

  std::string why;
  for (const char* bad : {"G1", "1G", " 1", "1 ", "+1", "-1", "0x", "&H", "ZZ"})
    EXPECT_EQ(ErrorNumber([&] { HexToString(std::string("00") + bad); }, &why), err::kTypeMismatch)
        << bad;
  EXPECT_NE(why.find("\"ZZ\" at position 3"), std::string::npos) << why;

  // Words from doubles: the range, and rounding half to even.
  EXPECT_EQ(DoubleToWord(4294967295.0), 0xFFFFFFFFu);
  EXPECT_EQ(DoubleToWord(2.5), 2u);
  EXPECT_EQ(DoubleToWord(3.5), 4u);
  for (double bad : {-1.0, -0.25, 4294967296.0, 4294967295.5, std::nan(""),
                     std::numeric_limits<double>::infinity()}) {
    EXPECT_EQ(ErrorNumber([&] { DoubleToWord(bad); }), err::kOverflow) << bad;
  }
}

TEST_F(FieldTest, TextFormPinnedAgainstAnIndependentBlowfishInWindows1252KeyedOnDemand) {
  // Byte order, padding and hex form.
  EXPECT_EQ(EncryptField("12.50"), "C8FAD48D7DE50547");
  EXPECT_EQ(EncryptField(""), "518FA9E1F2E3FF6F");
  EXPECT_EQ(EncryptField("Front Bumper Bar"), "FE47DB7AF6B6D5DF4AC23AFA5BA864C8518FA9E1F2E3FF6F");
  // Characters Windows-1252 holds are enciphered as their single bytes.
  EXPECT_EQ(EncryptField("€ £ é"), StringToHex(BlowfishEncryptString("\x80 \xA3 \xE9")));
  EXPECT_EQ(DecryptField(StringToHex(BlowfishEncryptString("\x80\x92"))), "€\u2019");
  // Others are refused, never substituted.
  std::string why;
  for (const char* bad : {"bonnet ✓", "😀", "\xFF\xFE", "Guard Ā"})
    EXPECT_EQ(ErrorNumber([&] { EncryptField(bad); }, &why), err::kInvalidCall) << bad;
  EXPECT_NE(why.find("U+0100"), std::string::npos) << why;

  // The field key is set up on demand.
  InitBlowfishTables();
  EXPECT_EQ(DecryptField(""), "");
  EXPECT_FALSE(BlowfishKeyed()); // the empty text leaves the cipher alone

  EXPECT_EQ(EncryptField("12.50"), "C8FAD48D7DE50547"); // sets the field key up first
  InitBlowfishTables();
  EXPECT_EQ(DecryptField("C8FAD48D7DE50547"), "12.50");

  std::string fromOther;
  std::thread([&] { fromOther = EncryptField("12.50"); }).join();
  EXPECT_EQ(fromOther, "C8FAD48D7DE50547"); // the host's key is process-wide
}

// Every value comes back from its text in upper or lower case, with an odd
// last digit or bytes past its last whole block, alone or among many (the
// batch keeps room on the stack for eight texts and 256 bytes), a letter
// beyond ASCII at any place in it.
TEST_F(FieldTest, ValuesRoundTripAloneAndManyAtOnce) {
  std::vector<std::string> values = {"", "ABCDEFGH", "L/H Guard £5 – €", "x\0y"s};
  values.push_back(text::Cp1252ToUtf8(AllBytes()));
  for (char code = 1; code <= 8; ++code) {
    for (std::size_t n = 0; n <= 16; ++n) {
      values.push_back(std::string(n, 'q') + code);
      values.push_back(std::string(n, 'q') + code + code);
      for (const char* after : {"", "qqq"})
        if (code == 1) values.push_back(std::string(n, 'q') + "é" + after);
    }
  }
  std::vector<std::string> texts = {""}, expected = {""}; // an empty text is an empty value
  for (const std::string& v : values) {
    const std::string enc = EncryptField(v);
    for (const std::string& t : {enc, text::LCase(enc), enc + "F", enc + "ABCD"}) {
      EXPECT_EQ(DecryptField(t), v);
      texts.push_back(t);
      expected.push_back(v);
    }
  }
  for (std::size_t count : {std::size_t{3}, std::size_t{8}, texts.size()}) {
    std::vector<std::string_view> views(texts.begin(), texts.begin() + static_cast<long>(count));
    std::vector<std::string> out(count, "left over");
    DecryptFields(views, out);
    for (std::size_t i = 0; i < count; ++i)
      EXPECT_EQ(out[i], expected[i]) << count << " texts, text " << i;
  }

  // A text that cannot be read raises its error wherever it stands.
  for (const char* bad : {"C8FAD48D7DE5054G", "C8FAD48D7DE505", "C8FAD48D7DE50547ZZ"}) {
    const std::array<std::string_view, 3> withBad = {texts[3], bad, texts[4]};
    std::array<std::string, 3> out;
    EXPECT_EQ(ErrorNumber([&] { DecryptFields(withBad, out); }),
              ErrorNumber([&] { DecryptField(bad); }))
        << bad;
    EXPECT_NE(ErrorNumber([&] { DecryptField(bad); }), 0) << bad;
  }
  // A one-block text read alone (digits tested eight at a time) against the
  // same text in a batch: any byte in any place gives the same value or error.
  for (int i = 0; i < 16 * 256; ++i) {
    std::string t = EncryptField("q\x05"), alone;
    t[static_cast<std::size_t>(i / 256)] = static_cast<char>(i % 256);
    const std::array<std::string_view, 2> batch = {t, texts[1]};
    std::array<std::string, 2> out;
    ASSERT_EQ(ErrorNumber([&] { alone = DecryptField(t); }),
              ErrorNumber([&] { DecryptFields(batch, out); }))
        << i;
    EXPECT_EQ(alone, out[0]) << i;
  }
  // The values must have a place for every text.
  const std::array<std::string_view, 2> two = {texts[0], texts[1]};
  std::array<std::string, 1> tooFew;
  EXPECT_EQ(ErrorNumber([&] { DecryptFields(two, tooFew); }), err::kInvalidCall);
}

TEST_F(FieldTest, KeyTextsAndKeyFiles) {
  const std::string builtIn = BuiltInCipherKeyText();
  EXPECT_EQ(builtIn.size(), 72u);
  for (char c : HexToString(builtIn))
    EXPECT_TRUE(c >= 32 && c <= 126);
  EXPECT_EQ(NormaliseFieldKeyText(" 00010203 04050607\r\n08090a0b" + kTestKey.substr(24)),
            kTestKey);
  EXPECT_EQ(ErrorNumber([] { NormaliseFieldKeyText(std::string(70, 'A')); }), err::kInvalidCall);
  EXPECT_EQ(ErrorNumber([] { NormaliseFieldKeyText(std::string(71, 'A') + "G"); }),
            err::kTypeMismatch);

  const test::TempDir folder("cipher");
  const std::filesystem::path dir = folder.Path();
  auto write = [&](const char* name, const std::string& s) {
    return test::WriteFile(dir / name, s);
  };
  SetFieldKeyText(std::string(72, '9'));
  SetFieldKeyFile(write("spread.key", kTestKey.substr(0, 40) + "\n\t" + kTestKey.substr(40)));
  EXPECT_EQ(BuildCipherKeyText(), kTestKey);
  EXPECT_EQ(EncryptField("12.50"), "C8FAD48D7DE50547");

  // A key file that was named is never passed over: its failures (a link
  // that leads nowhere and an empty name among them) name the file and keep
  // the key in force.
  std::filesystem::create_symlink(dir / "gone.key", dir / "machine.key");
  std::filesystem::create_directories(dir / "folder.key");
  const std::tuple<std::filesystem::path, long, const char*> failures[] = {
      {write("short.key", std::string(71, 'A')), err::kInvalidCall, "short.key"},
      {write("comment.key", "# " + kTestKey), err::kTypeMismatch, "comment.key"},
      {write("huge.key", std::string(5000, ' ')), err::kInvalidCall, "huge.key"},
      {dir / "missing.key", 53, "missing.key"},
      {dir / "machine.key", 53, "machine.key is a link to"},
      {dir / "folder.key", 75, "folder.key"},
      {"", err::kInvalidCall, "name is empty"}};
  for (const auto& [path, number, why] : failures) {
    std::string description;
    EXPECT_EQ(ErrorNumber([&] { SetFieldKeyFile(path); }, &description), number) << path;
    EXPECT_NE(description.find(why), std::string::npos) << description;
  }
  EXPECT_EQ(EncryptField("12.50"), "C8FAD48D7DE50547");

  // Without a host's key: the machine-wide file, read as above, or the
  // built-in key when there is nothing at its path.
  ResetFieldKey();
  EXPECT_EQ(ErrorNumber([&] { BuildCipherKeyText(dir / "machine.key"); }), 53);
  EXPECT_EQ(ErrorNumber([&] { BuildCipherKeyText(dir / "folder.key"); }), 75);
  EXPECT_EQ(BuildCipherKeyText(dir / "absent.key"), builtIn);
  write("gone.key", kTestKey); // the link now leads to a key
  EXPECT_EQ(BuildCipherKeyText(dir / "machine.key"), kTestKey);
  if (std::filesystem::exists(kFieldKeyFilePath)) GTEST_SKIP() << "this machine has a key file";
  EXPECT_EQ(BuildCipherKeyText(), builtIn);
  EXPECT_EQ(EncryptField("12.50"), "C0A502F2F0B2EB47"); // catalogues rely on the built-in key
}

// The `belvane field` commands as a catalogue maintainer runs them.
using test::CliResult;

class FieldCli : public ::testing::Test {
protected:
  // The test key spread over two lines.
  void SetUp() override {
    test::WriteFile(dir_.File("test.key"), kTestKey.substr(0, 36) + "\n  " + kTestKey.substr(36));
  }
  // Runs `belvane <args>` in the test folder with `input` on standard input.
  CliResult Belvane(const std::string& args, const std::string& input = "",
                    const std::string& out = "out.txt") {
    test::WriteFile(dir_.File("in.txt"), input);
    return test::RunBelvane(dir_.Path(), args, "in.txt", out);
  }
  test::TempDir dir_{"field-cli"};
};

TEST_F(FieldCli, EncryptAndDecryptReportFailedValuesKeyFileProblemsAndLostOutputStop) {
  const CliResult enc = Belvane("field encrypt --key-file test.key 12.50 '' 'Front Bumper Bar'");
  ASSERT_EQ(enc.status, 0) << enc.err;
  EXPECT_EQ(enc.out, "C8FAD48D7DE50547\n518FA9E1F2E3FF6F\n"
                     "FE47DB7AF6B6D5DF4AC23AFA5BA864C8518FA9E1F2E3FF6F\n");
  const CliResult dec = Belvane("field decrypt --key-file test.key", enc.out);
  EXPECT_EQ(dec.status, 0);
  EXPECT_EQ(dec.out, "12.50\n\nFront Bumper Bar\n");
  EXPECT_EQ(dec.err, "");
  // A column from a Windows file, last line without a line break.
  const CliResult crlf = Belvane("field encrypt --key-file test.key", "12.50\r\nFront Bumper Bar");
  EXPECT_EQ(crlf.out, enc.out.substr(0, 17) + enc.out.substr(34));

  // Failed values are reported with their line or argument; the rest go on.
  const CliResult bad = Belvane("field decrypt --key-file test.key",
                                "C8FAD48D7DE50547\nC8FAD48D7DE5054G\nC8FA\nC8FAD48D7DE50547\n");
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out, "12.50\n\n\n12.50\n");
  for (const char* part : {"line 2: ", "(error 13)", "line 3: ", "(error 9)"})
    EXPECT_NE(bad.err.find(part), std::string::npos) << bad.err;
  const CliResult refused = Belvane("field encrypt --key-file test.key -- Guard 'Guard ✓' -5");
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out.size(), 17u + 1u + 17u);
  EXPECT_NE(refused.err.find("argument 2: "), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("U+2713"), std::string::npos) << refused.err;

  // Key file problems and lost output stop the command.
  test::WriteFile(dir_.File("bad.key"), "0102");
  // Named but empty is still named: an error, not the built-in key.
  const std::pair<const char*, const char*> failures[] = {
      {"field encrypt --key-file bad.key x", "bad.key"},
      {"field decrypt --key-file nowhere.key C8FAD48D7DE50547", "(error 53)"},
      {"field encrypt --key-file '' 12.50", "key file name is empty"}};
  for (const auto& [args, why] : failures) {
    const CliResult failed = Belvane(args);
    EXPECT_EQ(failed.status, 2) << args;
    EXPECT_EQ(failed.out, "") << args;
    EXPECT_NE(failed.err.find(why), std::string::npos) << failed.err;
  }

  for (const char* args :
       {"field encrypt --key-file test.key 12.50", "field decrypt C8FAD48D7DE50547"}) {
    const CliResult lost = Belvane(args, "", "/dev/full");
    EXPECT_EQ(lost.status, 2) << args;
    EXPECT_NE(lost.err.find("cannot write the output"), std::string::npos) << lost.err;
  }
}
