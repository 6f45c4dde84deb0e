// The quote store over a damaged database: a sound quote database with
// bytes of the input written over it at a place the input chooses, opened,
// listed, loaded and saved to. Any damage is an error of the store, never a
// crash; a save that fails keeps the record set's new records new, so the
// same save can be made again.
// Input: two bytes of offset (in units of 16 bytes), then the bytes to write.
#include "quotes/quote_store.hpp"
#include "text/error.hpp"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

using namespace belvane;
namespace fs = std::filesystem;

namespace {

const fs::path& Folder() {
  static const fs::path dir = [] {
    const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    fs::path d = base / ("belvane-fuzz-quotes-" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

// A sound quote database with one quote and one stored item.
const std::string& Template() {
  static const std::string bytes = [] {
    const fs::path path = Folder() / "template.db";
    {
      data::QuoteStore store(path.string());
      data::QuoteHeader header;
      header.qtnno = "Q1";
      header.make = "KESTREL";
      store.SaveQuote(header);
      data::RecordsetPtr items = data::QuoteStore::NewItemRecordset();
      items->AddNew();
      items->Update();
      store.SaveItems("Q1", *items);
    }
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }();
  return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  std::string bytes = Template();
  const size_t at = (static_cast<size_t>(data[0]) | static_cast<size_t>(data[1]) << 8) * 16;
  for (size_t i = 2; i < size && at + i - 2 < bytes.size(); ++i)
    bytes[at + i - 2] = static_cast<char>(data[i]);
  const fs::path path = Folder() / "quotes.db";
  for (const char* extra : {"", "-journal", "-wal", "-shm"})
    fs::remove(path.string() + extra);
  std::ofstream(path, std::ios::binary) << bytes;

  try {
    data::QuoteStore store(path.string());
    (void)store.ListQuotes();
    (void)store.GetQuote("Q1");
    (void)store.LoadItems("Q1", data::ItemKind::All);
    data::RecordsetPtr items = data::QuoteStore::NewItemRecordset();
    items->AddNew();
    items->Update();
    try {
      store.SaveItems("Q1", *items);
    } catch (const Error&) {
      items->MoveFirst();
      if (items->Status() != data::RecordStatus::New) std::abort();
    }
  } catch (const Error&) {
    // A database the store cannot use is an error of the store.
  }
  return 0;
}
