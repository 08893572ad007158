#pragma once

#include "shell/assets.h"

namespace kemra::shell {

// The page's built files, embedded in the executable as a compressed GResource.
class GResourceAssets final : public AssetSource {
public:
    GResourceAssets();
    std::optional<std::string> read(const std::string& asset_name) const override;
};

}
