// Storage that a pass over a text builds for itself and leaves at its end,
// kept on the thread from pass to pass: a document's blocks are passed over
// one after the other, and each then fills the room of the one before
// rather than new blocks of the heap.
#pragma once

namespace dlib
{
    // Lends the thread's Scratch to one pass while no pass holds it, else
    // the caller's own (to a pass run from inside another, by a recognizer).
    // Scratch has a bool busy, false at first, and a trim() that gives back
    // room grown past what one block needs, called as the pass ends.
    template <typename Scratch>
    class scratch_lease
    {
    public:
        explicit scratch_lease(Scratch& own) : scratch(pick(own)) { scratch.busy = true; }
        ~scratch_lease()
        {
            scratch.busy = false;
            scratch.trim();
        }
        scratch_lease(const scratch_lease&) = delete;
        scratch_lease& operator=(const scratch_lease&) = delete;

        Scratch& scratch;

    private:
        static Scratch& pick(Scratch& own) noexcept
        {
            thread_local Scratch kept;
            return kept.busy ? own : kept;
        }
    };
}
