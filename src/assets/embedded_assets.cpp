#include "assets/embedded_assets.hpp"

#include <brotli/decode.h>

#include <cstddef>
#include <cstdint>
#include <cstring>  // memcmp, used by the generated lookup

#include "asset_table.hpp"  // generated: the blob, the icon and the script hashes

namespace pivra {
namespace {

// gperf's output (asset_lookup.inc) is plain C-style code; keep its warnings out of ours.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wzero-as-null-pointer-constant"
#pragma GCC diagnostic ignored "-Wconversion"
#include "asset_lookup.inc"
#pragma GCC diagnostic pop

class EmbeddedAssets final : public shell::AssetProvider {
public:
    std::optional<std::string> get(std::string_view key) const override {
        const AssetEntry* entry = AssetTable::lookup(key.data(), key.size());
        if (entry == nullptr) {
            return std::nullopt;
        }
        std::string bytes(entry->raw_size, '\0');
        std::size_t decoded_size = bytes.size();
        const BrotliDecoderResult result =
            BrotliDecoderDecompress(entry->stored_size, generated::asset_blob + entry->offset, &decoded_size,
                                    reinterpret_cast<std::uint8_t*>(bytes.data()));
        // The table was written by the same build, so a mismatch means a broken executable;
        // answer nothing rather than a truncated file.
        if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded_size != bytes.size()) {
            return std::nullopt;
        }
        return bytes;
    }

    std::vector<std::string_view> keys() const override {
        std::vector<std::string_view> found;
        found.reserve(TOTAL_KEYWORDS);
        for (const AssetEntry& entry : asset_words) {
            if (entry.name[0] != '\0') {
                found.emplace_back(entry.name);
            }
        }
        return found;
    }

    std::span<const std::string_view> script_hashes() const override { return generated::script_hashes; }
};

}  // namespace

const shell::AssetProvider& embedded_assets() {
    static const EmbeddedAssets assets;
    return assets;
}

std::span<const unsigned char> default_icon_png() { return {generated::default_icon, generated::default_icon_size}; }

}  // namespace pivra
