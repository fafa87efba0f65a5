#include "shell_qt/window_style.h"

#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <QResource>
#include <QStringList>
#include <QWidget>
#include <bit>
#include <cstring>

namespace vpo::shell_qt {

QFont FormFont() {
  QFont font;
  font.setFamilies({FromUtf8(vpo::app::layout::kFontFace), QStringLiteral("Microsoft Sans Serif"),
                    QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                    QStringLiteral("DejaVu Sans")});
  font.setPixelSize(vpo::app::layout::kFontPixelHeight);
  font.setWeight(QFont::Normal);
  font.setItalic(false);
  return font;
}

QIcon ProgramIcon() {
  // The pixels lie bare in the resource (packaging/icon/png_to_pixels.py):
  // decoding a PNG, and before that asking every image-format plugin
  // whether it knows the file, was most of what the program did before its
  // window showed that a plain window does not.
  static_assert(std::endian::native == std::endian::little, "the icon's pixels are little-endian words");
  static const QIcon icon = [] {
    constexpr int kSide = 255;
    const QResource pixels(QStringLiteral(":/icon/vpo-analyzer.argb"));
    QImage image(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    const qsizetype size = image.sizeInBytes();
    if (pixels.compressionAlgorithm() != QResource::NoCompression || pixels.size() != size) return QIcon();
    std::memcpy(image.bits(), pixels.data(), static_cast<size_t>(size));
    return QIcon(QPixmap::fromImage(std::move(image)));
  }();
  return icon;
}

void ApplyFormStyle(QWidget* form) {
  form->setFont(FormFont());
  form->setBackgroundRole(QPalette::Button);  // the button-face colour
  form->setForegroundRole(QPalette::WindowText);
  form->setAutoFillBackground(true);
  form->setWindowIcon(ProgramIcon());
}

}  // namespace vpo::shell_qt
