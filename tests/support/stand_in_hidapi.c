/* Stand-in hidapi: the entry points the HID backend looks up, over a table
 * of devices that the test sets. Built twice: complete, and without
 * hid_get_manufacturer_string (STAND_IN_NO_MANUFACTURER). */
#include "stand_in_hidapi.h"

#include <hidapi/hidapi.h>
#include <stdlib.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

/* The opaque device of hidapi's header: here, an index into the table. */
struct hid_device_ {
  /* Indexes the table, so serial reads look up `devices[index]` as set at the time of the read. */
  int index;
};

enum { kMaxDevices = 16 };
static struct StandInDevice devices[kMaxDevices];
static int deviceCount;
static struct StandInCounters counters;

EXPORT void stand_in_set_devices(const struct StandInDevice* list, int count) {
  /* Clamps the count to 0..16: a list of 20 copies only its first 16 entries. The copy is shallow,
     so the caller's path and serial strings must outlive their use here. */
  if (count > kMaxDevices) count = kMaxDevices;
  if (count < 0) count = 0;
  if (count > 0) memcpy(devices, list, sizeof devices[0] * (size_t)count);
  deviceCount = count;
}

EXPORT struct StandInCounters stand_in_counters(void) {
  return counters;
}

EXPORT int hid_init(void) {
  ++counters.inits;
  return 0;
}

EXPORT int hid_exit(void) {
  ++counters.exits;
  return 0;
}

EXPORT struct hid_device_info* hid_enumerate(unsigned short vendor_id, unsigned short product_id) {
  ++counters.enumerations;
  struct hid_device_info* head = NULL;
  struct hid_device_info** tail = &head;
  for (int i = 0; i < deviceCount; ++i) {
    /* A zero vendor or product id matches any device, so `hid_enumerate(0, 0)` lists the whole
       table. */
    if ((vendor_id != 0 && vendor_id != devices[i].vendor_id) ||
        (product_id != 0 && product_id != devices[i].product_id))
      continue;
    /* Zeroed memory leaves `next` null, which ends the list; each path is its own copy, freed by
       `hid_free_enumeration`. */
    struct hid_device_info* info = calloc(1, sizeof *info);
    info->path = devices[i].path ? strdup(devices[i].path) : NULL;
    info->vendor_id = devices[i].vendor_id;
    info->product_id = devices[i].product_id;
    *tail = info;
    /* Appending through `tail` keeps the list in table order. */
    tail = &info->next;
  }
  return head;
}

EXPORT void hid_free_enumeration(struct hid_device_info* devs) {
  ++counters.frees;
  while (devs != NULL) {
    struct hid_device_info* next = devs->next;
    free(devs->path);
    free(devs);
    devs = next;
  }
}

EXPORT hid_device* hid_open_path(const char* path) {
  ++counters.opens;
  for (int i = 0; i < deviceCount; ++i) {
    if (devices[i].path == NULL || strcmp(devices[i].path, path) != 0) continue;
    /* The first entry with a matching path decides: with `opens` at 0 the open fails, with no
       later entry tried. */
    if (!devices[i].opens) return NULL;
    hid_device* dev = malloc(sizeof *dev);
    dev->index = i;
    ++counters.openDevices;
    return dev;
  }
  return NULL;
}

EXPORT void hid_close(hid_device* dev) {
  ++counters.closes;
  if (dev == NULL) return;
  /* `openDevices` counts handles not yet closed, while `closes` also counts a close of null. */
  --counters.openDevices;
  free(dev);
}

EXPORT int hid_get_serial_number_string(hid_device* dev, wchar_t* string, size_t maxlen) {
  ++counters.serialReads;
  const wchar_t* serial = devices[dev->index].serial;
  if (serial == NULL || maxlen == 0) return -1;
  wcsncpy(string, serial, maxlen);
  /* `wcsncpy` leaves no terminator when the serial fills the buffer, so the last slot is forced to
     nul: serial "ABCDEF" with `maxlen` 4 gives "ABC". */
  string[maxlen - 1] = L'\0';
  return 0;
}

#ifndef STAND_IN_NO_MANUFACTURER
EXPORT int hid_get_manufacturer_string(hid_device* dev, wchar_t* string, size_t maxlen) {
  (void)dev;
  ++counters.manufacturerReads;
  /* Reports an empty manufacturer string as a success. */
  if (maxlen > 0) string[0] = L'\0';
  return 0;
}
#endif
