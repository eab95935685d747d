// Inside the tree module, for the tests: the threads that put the listings
// together ahead held before they begin, so that the writing comes to their
// pieces before they are done, and is seen to.
#pragma once

#include <atomic>

// While *hold is true, the threads wait before they put their pieces
// together; *writing turns true once the listing put together ahead begins
// to be written. Nil for neither.
void HoldListingsAhead(std::atomic<bool>* hold, std::atomic<bool>* writing);
