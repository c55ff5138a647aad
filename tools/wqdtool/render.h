#pragma once
// Draws a page of the first document of a package as the viewer paints it:
// the form layer, the entry layer with the package's pictures placed, the
// entered values in the input items, then the seals.
#include <string>

namespace wqdtool {

// page counts from 0; dpi is pixels per inch. Writes a PNG at a Linux
// path, drawn in bands of bandRows rows (0: as many as make a few
// megabytes). False with a reason on failure.
bool RenderPackagePage(const std::string& winPath, int page, int dpi, const std::string& pngLinuxPath,
                       std::string& error, int bandRows = 0);

}  // namespace wqdtool
