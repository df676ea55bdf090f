#pragma once

class QQmlEngine;

namespace quelvar {

// Makes an engine ready for the program's views: the "Quelvar" module (every view, from the
// resources) and its C++ types, the tinted icons at "image://quelvar/…", and the pinned controls
// style, Fusion, so the look does not depend on the desktop. Call before the engine loads a view.
namespace ViewEngine {

inline constexpr const char* kModuleUri = "Quelvar";

void prepare(QQmlEngine& engine);

} // namespace ViewEngine

} // namespace quelvar
