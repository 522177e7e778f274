#pragma once
// The one reader of SWF filter lists (FILTERLIST of PlaceObject3 and of
// button records, SWF 8 and later) into the model's filter values. The SWF
// reader and the button element's record reader both read through it.

#include <cstdint>
#include <memory>
#include <vector>

#include "Tessel/core/geometry/filters.h"
#include "Tessel/swf/bits/swf_bit_reader.h"

// Reads a filter list at the cursor: a count byte, then that many filter
// records, each an id byte and the fields of its kind. Values are kept as the
// record stores them (see filters.h); a blur's passes are the top five bits
// of its last byte. An unknown id counts as one filter of that one byte, and
// the next byte is read as the next filter's id.
//
// Reading stops at `end` (the offset just past the tag) and at the reader's
// limit: false when the list runs past either or a count promises more than
// the bytes left can hold. The filters read whole before that are appended
// to out; a filter cut short is not.
bool ReadSwfFilterList(CSwfBitReader& in, std::int64_t end, std::vector<std::unique_ptr<CFilter>>& out);
