#pragma once
// The texts of the program's windows, in UTF-8, for every front-end.

#include <array>
#include <string>
#include <string_view>

#include "identification/identification.h"

namespace vpo::app {

// "ЗЕЛ Анализатор ВПО v1.0": the application title, the main window's
// caption and the caption of every message box.
std::string ApplicationTitle();

inline constexpr std::string_view ButtonCaption = "Инициализация";
inline constexpr std::string_view TestFormCaption = "FormTest";

// Top to bottom.
inline constexpr std::array<std::string_view, 3> RowLabels = {
    "Модель прибора",
    "Номер версии ПО",
    "Цифровой идентификатор ПО",
};

// The port box's edit text at start; no item is chosen then.
inline constexpr std::string_view InitialPortText = "COM1";

// The value column for `result`, top to bottom: its Windows-1251 texts as
// the windows show them.
std::array<std::string, 3> ValueCells(const IdentificationResult& result);

}  // namespace vpo::app
