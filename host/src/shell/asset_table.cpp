#include "shell/asset_table.hpp"

#include <brotli/decode.h>
#include <brotli/encode.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace korvik::shell {
namespace {

std::uint32_t read_u32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}

void put_u32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

bool is_compressible_text(std::string_view path) {
  auto type = content_type_for(path);
  return type.starts_with("text/") || type.find("javascript") != std::string::npos ||
         type.find("json") != std::string::npos || type.find("svg") != std::string::npos;
}

}  // namespace

std::string content_type_for(std::string_view path) {
  static const std::pair<std::string_view, std::string_view> types[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".webp", "image/webp"},
      {".gif", "image/gif"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".txt", "text/plain; charset=utf-8"},
      {".wasm", "application/wasm"},
      {".mp3", "audio/mpeg"},
      {".wav", "audio/wav"},
      {".mp4", "video/mp4"},
      {".webm", "video/webm"},
  };
  auto slash = path.rfind('/');
  auto dot = path.rfind('.');
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    std::string ext(path.substr(dot));
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const auto& [e, t] : types)
      if (e == ext) return std::string(t);
  }
  return "application/octet-stream";
}

Result<std::string> brotli_decompress(std::span<const std::uint8_t> compressed, std::size_t original_size) {
  // The stored size is only a claim: the output grows with what the stream really yields, and decoding stops
  // as soon as it would pass the claim or the cap, so a damaged entry never costs more memory than it
  // decodes.
  const auto damaged = [] { return fail("recurso dañado: no se pudo descomprimir"); };
  if (original_size > kMaxAssetBytes) return damaged();
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) return damaged();
  std::string out;
  const std::uint8_t* next_in = compressed.data();
  std::size_t available_in = compressed.size();
  while (true) {
    constexpr std::size_t kChunk = 64 * 1024;
    // One byte past the claim, so a stream that yields more than it claims is caught.
    const std::size_t room = std::min(kChunk, original_size + 1 - out.size());
    const std::size_t before = out.size();
    out.resize(before + room);
    std::uint8_t* next_out = reinterpret_cast<std::uint8_t*>(out.data() + before);
    std::size_t available_out = room;
    auto rc = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out,
                                            nullptr);
    out.resize(before + room - available_out);
    if (out.size() > original_size) return damaged();
    if (rc == BROTLI_DECODER_RESULT_SUCCESS) break;
    if (rc != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) return damaged();  // error, or input ran out
  }
  if (out.size() != original_size) return damaged();
  return out;
}

Result<AssetTable> AssetTable::parse(std::span<const std::uint8_t> blob) {
  const auto truncated = [] { return fail("tabla de recursos truncada"); };
  if (blob.size() < 8 || std::memcmp(blob.data(), "KVKA", 4) != 0) return fail("tabla de recursos inválida");
  AssetTable table;
  std::size_t pos = 4;
  std::uint32_t count = read_u32(blob.data() + pos);
  pos += 4;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (blob.size() - pos < 2) return truncated();
    std::size_t path_len = blob[pos] | (blob[pos + 1] << 8);
    pos += 2;
    if (blob.size() - pos < path_len + 8) return truncated();
    AssetEntry entry;
    entry.path.assign(reinterpret_cast<const char*>(blob.data() + pos), path_len);
    pos += path_len;
    entry.original_size = read_u32(blob.data() + pos);
    std::uint32_t compressed_size = read_u32(blob.data() + pos + 4);
    pos += 8;
    if (blob.size() - pos < compressed_size) return truncated();
    entry.compressed = blob.subspan(pos, compressed_size);
    pos += compressed_size;
    table.entries_.push_back(std::move(entry));
  }
  return table;
}

std::optional<Asset> AssetTable::load(std::string_view request_path) const {
  auto cut = request_path.find_first_of("?#");
  std::string_view path = request_path.substr(0, cut);
  if (path.empty() || path == "/") path = "/index.html";
  for (const auto& entry : entries_) {
    if (entry.path != path) continue;
    auto bytes = brotli_decompress(entry.compressed, entry.original_size);
    if (!bytes) return std::nullopt;
    return Asset{content_type_for(path), std::move(*bytes)};
  }
  return std::nullopt;
}

Result<std::string> pack_assets(const std::vector<std::pair<std::string, std::string>>& files) {
  // The layout stores path lengths in 16 bits and sizes in 32: anything larger would be cut silently and
  // the table would read back as something else, so it is refused here, at build time.
  std::string out = "KVKA";
  put_u32(out, static_cast<std::uint32_t>(files.size()));
  for (const auto& [path, bytes] : files) {
    if (path.size() > 0xFFFF) return fail("tabla de recursos: ruta demasiado larga: " + path.substr(0, 80));
    if (bytes.size() > kMaxAssetBytes) return fail("tabla de recursos: archivo demasiado grande: " + path);
    // Text compresses well at the top quality; images barely shrink, so a fast level keeps builds quick.
    int quality = is_compressible_text(path) ? BROTLI_MAX_QUALITY : 5;
    std::size_t size = BrotliEncoderMaxCompressedSize(bytes.size());
    if (size == 0) size = bytes.size() + 1024;
    std::string compressed(size, '\0');
    if (!BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                               reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                               reinterpret_cast<std::uint8_t*>(compressed.data())))
      return fail("tabla de recursos: no se pudo comprimir " + path);
    compressed.resize(size);
    out.push_back(static_cast<char>(path.size() & 0xff));
    out.push_back(static_cast<char>((path.size() >> 8) & 0xff));
    out += path;
    put_u32(out, static_cast<std::uint32_t>(bytes.size()));
    put_u32(out, static_cast<std::uint32_t>(compressed.size()));
    out += compressed;
  }
  return out;
}

}  // namespace korvik::shell
