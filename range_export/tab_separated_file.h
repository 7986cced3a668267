// Writing a database of any source as the tab-separated file that kavrel
// reads: one line a record, in record order, of seven fields (the first
// and last address as numbers, the range "a.b.c.d - e.f.g.h", the country,
// city, region and district) and CRLF; the IPv6 ranges after them, by
// place, of the same fields (the numbers 128-bit, the range
// "2001:db8:: - 2001:db8::ffff").
#pragma once

#include <ostream>

#include "range_index/records/record_list.h"
#include "range_index/text/code_page.h"

namespace kavrel {

// Writes the records of `records` (read with field 4 kept, for the
// countries) to `out`, its names in `code_page`. A record whose range does
// not read as an address range keeps its text, with the two numbers left
// empty. Throws Error "The name "NAME" cannot be written in windows-1251"
// for the first name that the code page cannot hold, and Error "The file
// would read back as UTF-8..." when a windows-1251 text of non-ASCII
// names happens to be well-formed UTF-8, which a reader would take it for.
void WriteTabSeparatedFile(const RecordList& records, CodePage code_page,
                           std::ostream& out);

}  // namespace kavrel
