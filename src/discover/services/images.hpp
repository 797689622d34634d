#pragma once
// Container images: the bare name of an image reference, the index of images built from the
// scanned folders, and which unit an image runs.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "discover/services/context.hpp"

namespace tiravelon::services {

/// The image's bare name: digest, registry, namespace and tag dropped, ASCII letters lowered.
std::string image_base(std::string_view image);

/// Registers the build of `image` from `context` (relative to the folder of source `file`)
/// under the unit that folder belongs to; a later build of the same name replaces an earlier one.
void image_index(ImageIndex& index, const Units& units, const Source& file,
                 std::string_view image, std::string_view context);

/// Fills the index from the skaffold artifacts and compose builds of every source, in order.
void fill_image_index(ImageIndex& index, std::span<const Source> sources, const Units& units);

/// Which unit runs `image` named in repository `repo`, and how sure that is; the image itself
/// when no single unit does. No side effect.
Runs runs_image(const Units& units, const ImageIndex& index, uint64_t repo, std::string_view image);

}  // namespace tiravelon::services
