// One transformer block of the span networks, from dlib's network framing:
//   h = x + attention(rms_norm(x)),  n = rms_norm(h),
//   block(x) = h + down(up(n) * silu(gate(n))).
// The block uses tags 1, 2, 5 and 6 inside itself; blocks stack, each finding
// its own tags.
#pragma once

#include "engine/dnn/gqa_attention.h"
#include "engine/dnn/linear_layer.h"
#include "engine/dnn/rms_norm_layer.h"

#include <dlib/dnn.h>

namespace dlib
{
    template <long E, long H, typename SUBNET>
    using attention_sublayer = add_prev1<gqa_attention<E, H, H, E / H, rms_norm<tag1<SUBNET>>>>;

    template <long E, long F, typename SUBNET>
    using gated_feed_forward = linear<E, mult_prev6<linear<F, skip5<tag6<silu<linear<F, tag5<SUBNET>>>>>>>>;

    // E wide, H heads of E/H values, feed-forward width F.
    template <long E, long H, long F, typename SUBNET>
    using transformer_block = add_prev2<gated_feed_forward<E, F, rms_norm<tag2<attention_sublayer<E, H, SUBNET>>>>>;
}
