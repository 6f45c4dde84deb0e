#include "../data/temp_dir.hpp"
#include "../error_number.hpp"
#include "cipher/blowfish.hpp"
#include "cipher/blowfish_string.hpp"
#include "cipher/byte_utils.hpp"
#include "cipher/field.hpp"
#include "text/error.hpp"
#include "text/strings.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

using namespace belvane;
using namespace belvane::cipher;
using belvane::test::ErrorNumber;
using namespace std::string_literals;

namespace {

// Key text of the bytes 0x00 to 0x23, a key of the tests' own.
const std::string kTestKey =
    "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F20212223";

std::string AllBytes() {
  std::string all;
  for (int b = 0; b < 256; ++b)
    all.push_back(static_cast<char>(b));
  return all;
}

std::pair<long, std::string> Failure(const std::function<void()>& f) {
  std::string description;
  const long number = ErrorNumber(f, &description);
  return {number, description};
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

TEST_F(FieldTest, PaddingAndUnpadding) {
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
}

TEST(ByteUtils, HexForms) {
  EXPECT_EQ(StringToHex(std::string("\x00\x0F\x10\xFF", 4)), "000F10FF");
  EXPECT_EQ(HexToString("000f10Ff"), std::string("\x00\x0F\x10\xFF", 4));
  EXPECT_EQ(HexToString("6162634"), "abc"); // odd last digit ignored
  EXPECT_EQ(HexToString(StringToHex(AllBytes())), AllBytes());

  std::uint8_t bytes[4] = {9, 9, 9, 9};
  EXPECT_EQ(HexToBytes("0A0B0", bytes), 2u);
  EXPECT_EQ((std::vector<int>{bytes[0], bytes[1], bytes[2]}), (std::vector<int>{10, 11, 9}));
  EXPECT_EQ(ErrorNumber([&] { HexToBytes("AABBCCDDEE", bytes); }), err::kSubscript);
  EXPECT_EQ(bytes[0], 10); // nothing written

  for (const char* bad : {"G1", "1G", " 1", "1 ", "+1", "-1", "0x", "&H"}) {
    EXPECT_EQ(ErrorNumber([&] { HexToString(std::string("AB") + bad); }), err::kTypeMismatch)
        << bad;
  }
  EXPECT_NE(Failure([] { HexToString("00ZZ"); }).second.find("\"ZZ\" at position 3"),
            std::string::npos);
}

TEST_F(FieldTest, TextFormPinnedAgainstAnIndependentBlowfishInWindows1252) {
  // Byte order, padding and hex form.
  EXPECT_EQ(EncryptField("12.50"), "C8FAD48D7DE50547");
  EXPECT_EQ(EncryptField(""), "518FA9E1F2E3FF6F");
  EXPECT_EQ(EncryptField("Front Bumper Bar"), "FE47DB7AF6B6D5DF4AC23AFA5BA864C8518FA9E1F2E3FF6F");
  EXPECT_EQ(DecryptField("518FA9E1F2E3FF6F"), "");
  // Characters Windows-1252 holds are enciphered as their single bytes.
  EXPECT_EQ(EncryptField("€ £ é"), StringToHex(BlowfishEncryptString("\x80 \xA3 \xE9")));
  EXPECT_EQ(DecryptField(StringToHex(BlowfishEncryptString("\x80\x92"))), "€\u2019");
  // Others are refused, never substituted.
  for (const char* bad : {"Ā", "bonnet ✓", "😀", "\xFF\xFE"}) {
    EXPECT_EQ(ErrorNumber([&] { EncryptField(bad); }), err::kInvalidCall) << bad;
  }
  EXPECT_NE(Failure([] { EncryptField("Guard Ā"); }).second.find("U+0100"), std::string::npos);
}

// Every value comes back from its text in upper or lower case, with an odd
// last digit or bytes past its last whole block, alone or among many (the
// batch keeps room on the stack for eight texts and 256 bytes).
TEST_F(FieldTest, ValuesRoundTripAloneAndManyAtOnce) {
  std::vector<std::string> values = {"", "ABCDEFGH", "L/H Guard £5 – €", "x\0y"s};
  values.push_back(text::Cp1252ToUtf8(AllBytes()));
  for (char code = 1; code <= 8; ++code) {
    for (std::size_t n = 0; n <= 16; ++n) {
      values.push_back(std::string(n, 'q') + code);
      values.push_back(std::string(n, 'q') + code + code);
    }
  }
  std::vector<std::string> texts = {""}, expected = {""}; // an empty text is an empty value
  for (const std::string& v : values) {
    const std::string enc = EncryptField(v);
    std::string lower = enc;
    for (char& c : lower)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const std::string& t : {enc, lower, enc + "F", enc + "ABCD"}) {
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
  // The values must have a place for every text.
  const std::array<std::string_view, 2> two = {texts[0], texts[1]};
  std::array<std::string, 1> tooFew;
  EXPECT_EQ(ErrorNumber([&] { DecryptFields(two, tooFew); }), err::kInvalidCall);
}

TEST_F(FieldTest, BadFieldTexts) {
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

TEST_F(FieldTest, KeySetUpOnDemand) {
  InitBlowfishTables();
  EXPECT_EQ(DecryptField(""), "");
  EXPECT_FALSE(BlowfishKeyed()); // the empty text leaves the cipher alone

  EXPECT_EQ(EncryptField("12.50"), "C8FAD48D7DE50547"); // sets the field key up first
  InitBlowfishTables();
  EXPECT_EQ(DecryptField("C8FAD48D7DE50547"), "12.50");

  std::string fromOther;
  std::thread([&] { fromOther = EncryptField("12.50"); }).join();
  EXPECT_EQ(fromOther, "C8FAD48D7DE50547"); // the host's key is process-wide

  InitFieldCipher();
  const BlowfishState once = BlowfishCurrentState();
  InitFieldCipher();
  EXPECT_EQ(BlowfishCurrentState(), once);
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
  auto write = [&](const char* name, const std::string& content) {
    std::ofstream(dir / name, std::ios::binary) << content;
    return dir / name;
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
    const auto [failed, description] = Failure([&] { SetFieldKeyFile(path); });
    EXPECT_EQ(failed, number) << path;
    EXPECT_NE(description.find(why), std::string::npos) << description;
  }
  EXPECT_EQ(EncryptField("12.50"), "C8FAD48D7DE50547");

  // Without a host's key: the machine-wide file, read as above, or the
  // built-in key when there is nothing at its path.
  ResetFieldKey();
  EXPECT_EQ(ErrorNumber([&] { BuildCipherKeyText(dir / "machine.key"); }), 53);
  EXPECT_EQ(ErrorNumber([&] { BuildCipherKeyText(dir / "folder.key"); }), 75);
  EXPECT_EQ(BuildCipherKeyText(dir / "absent.key"), builtIn);
  std::ofstream(dir / "gone.key") << kTestKey; // the link now leads to a key
  EXPECT_EQ(BuildCipherKeyText(dir / "machine.key"), kTestKey);
  if (std::filesystem::exists(kFieldKeyFilePath)) GTEST_SKIP() << "this machine has a key file";
  EXPECT_EQ(BuildCipherKeyText(), builtIn);
  EXPECT_EQ(EncryptField("12.50"), "C0A502F2F0B2EB47"); // catalogues rely on the built-in key
}
