#pragma once

#include <string>
#include <string_view>

namespace win32 {

// The face a dialog whose template names `templateFace` is drawn in, chosen once per process:
// the template's own face where it is installed, otherwise the first installed of the Japanese
// user-interface faces that Windows ships, otherwise the first installed face made for Japanese
// text, otherwise the system's message font. A face that is
// not installed would leave the choice to the system's font mapper, which sizes the dialog for
// another face's Latin letters and draws the Japanese labels at whatever width font linking gives.
const std::u16string& DialogFaceFor(std::u16string_view templateFace);

}  // namespace win32
