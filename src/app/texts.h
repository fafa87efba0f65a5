#pragma once
// The texts of the program's windows, in UTF-8, for every front-end.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "identification/identification.h"

namespace vpo::app {

// "ЗЕЛ Анализатор ВПО v1.0": the application title, the main window's
// caption and the caption of every message box.
std::string ApplicationTitle();

// The caption of the button that starts the identification.
inline constexpr std::string_view ButtonCaption = "Инициализация";
// The diagnostics window's caption.
inline constexpr std::string_view TestFormCaption = "FormTest";

// The label column of the result grid, top to bottom.
inline constexpr std::array<std::string_view, 3> RowLabels = {
    "Модель прибора",
    "Номер версии ПО",
    "Цифровой идентификатор ПО",
};

// The items of the port chooser: "COM1" .. "COM30", then the USB serial
// adapters present now (device nodes under `deviceDir` on Linux). The edit
// field starts with "COM1", no item chosen.
std::vector<std::string> PortItems(const std::string& deviceDir = "/dev");
inline constexpr std::string_view InitialPortText = "COM1";

// The three value cells for an identification result, top to bottom.
std::array<std::string, 3> ValueCells(const IdentificationResult& result);

}  // namespace vpo::app
