// What each way of comparing needs in memory, counted by the way itself where it is built: the
// plan asks here, and knows none of their insides.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavo {

// Holding a second list of byte bytes and righe records, its margin included (tenuto.cpp).
std::size_t memoria_tenuta(std::uint64_t byte, std::uint64_t righe, bool log);

// Holding a first list of byte1 bytes, its file's size (due.cpp).
std::size_t memoria_prefissi(std::size_t byte1);

// The least that the external way works in (esterno.cpp).
std::size_t memoria_minima_esterno();

}  // namespace tavo
