// Advice that the kernel back a large buffer about to be written with huge pages. Each first
// write to a fresh 4 KiB page faults, and on a virtual machine a fault costs about as much as
// writing the page many times over; a 2 MiB page takes one fault for 512. Only for memory the
// module allocates and frees itself, or a block with a mapping of its own (own_mapping.h): the
// advice stays on the mapping once the buffer is freed.
#pragma once

#include <cstddef>

namespace KorExtract {

// Advises the whole 2 MiB pages inside [data, data + bytes); nothing where the system has no
// such advice. The memory stays the caller's; nothing is written.
void prefer_huge_pages(void* data, size_t bytes);

// Faults the whole pages inside [data, data + bytes) in as writable in one call, as writing them
// would, without writing or advising anything, with one entry into the kernel instead of one
// per page. Nothing where the system cannot.
void prefault_for_writing(void* data, size_t bytes);

}  // namespace KorExtract
