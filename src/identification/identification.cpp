/*
 * Identifies the instrument by trying FTDI, then a serial probe followed by a word read, then HID.
 * Each link builds the same three cells through FoundResult. When none finds it, the result has
 * three Blank cells and FoundBy::None.
 */
#include "identification/identification.h"

namespace vpo {

std::string DecimalText(uint32_t value) {
  std::string digits;
  do {
    // Digits are prepended, so 305 builds "5", then "05", then "305". The do-while makes 0 give
    // "0".
    digits.insert(digits.begin(), static_cast<char>('0' + value % 10));
    value /= 10;
  } while (value != 0);
  return digits;
}

IdentificationResult FoundResult(FoundBy link, std::string_view number) {
  IdentificationResult result;
  result.link = link;
  result.model.assign(ModelPrefix);
  result.model.append(number);
  result.version.assign(FirmwareVersionText);
  result.digitalId.assign(FirmwareDigitalId);
  return result;
}

IdentificationResult IdentifyInstrument(InstrumentLinks& links) {
  const FtdiScanResult ftdi = links.ScanFtdiDevices();
  if (ftdi.found) return FoundResult(FoundBy::Ftdi, ftdi.serial);

  if (links.ProbeInstrument() != 0) {
    const int32_t word = links.ReadInstrumentWord(InstrumentNumberAddress);
    // Only the low 16 bits of the word form the number. For example, a word of -1 (0xFFFFFFFF)
    // shows as 65535.
    return FoundResult(FoundBy::Serial, DecimalText(static_cast<uint32_t>(word) & 0xFFFFu));
  }

  if (links.FindHidInstrument()) return FoundResult(FoundBy::Hid, DecimalText(links.HidInstrumentNumber()));

  IdentificationResult none;
  none.model.assign(Blank);
  none.version.assign(Blank);
  none.digitalId.assign(Blank);
  return none;
}

std::string_view LinkName(FoundBy link) {
  switch (link) {
    case FoundBy::Ftdi:
      return "ftdi";
    case FoundBy::Serial:
      return "serial";
    case FoundBy::Hid:
      return "hid";
    case FoundBy::None:
      break;
  }
  return "";
}

}  // namespace vpo
