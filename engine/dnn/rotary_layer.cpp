/*
 * Turns vectors by angles that grow with their position, using cosine and sine tables with one row
 * per position and one column per pair of values. prepare keeps the tables matched to the current
 * window and width, and the forward, backward and table-access methods all go through it.
 * setup_for also fixes the reference length that optional scaling compares later windows with. A
 * loaded layer keeps its parameters but rebuilds its tables on first use.
 */
#include "engine/dnn/rotary_layer.h"

#include <dlib/serialize.h>

#include <cmath>
#include <string>

// Products and sums stay apart so both engine builds give the same bits.
#pragma GCC optimize("fp-contract=off")

namespace dlib
{
    // Widest window and vector a stored or given input may ask tables for.
    constexpr long rotary_length_limit = 1L << 20;

    void rotary_positional_embedding_::build_tables(long length, long width)
    {
        DLIB_CASSERT(length <= rotary_length_limit && width <= rotary_length_limit,
                     "rotary_positional_embedding_: window too large for the position tables");
        seq_len = static_cast<std::int32_t>(length);
        d_head = static_cast<std::int32_t>(width);
        // Integer division: a width of 5 gives 2 columns, and the odd value has none.
        const long half_d = width / 2;
        cos_cache.set_size(1, 1, length, half_d);
        sin_cache.set_size(1, 1, length, half_d);
        // A layer with no reference length scales against the window itself,
        // without remembering it: the next window must not depend on this one.
        const long reference = reference_length > 0 ? reference_length : length;
        float* cs = cos_cache.host();
        float* sn = sin_cache.host();
        for (long j = 0; j < half_d; ++j)
        {
            // With theta 10000 and width 4 the frequencies are 1 and 0.01, so unscaled position 3
            // turns the two pairs by 3 and 0.03 radians.
            const float inv_freq = std::pow(theta, -2.0f * static_cast<float>(j) / static_cast<float>(width));
            float s = 1.0f;
            if (scaling_enabled)
            {
                // Runs from 0 for the first pair to 1 for the last. A single pair would divide 0
                // by 0, so it is given 0.
                const float position = half_d == 1 ? 0.0f : static_cast<float>(j) / static_cast<float>(half_d - 1);
                // With a window of 512, a reference of 256 and factor and exponent both 1, s goes
                // from 1 at the first pair to 2 at the last. A window equal to the reference gives
                // 1 throughout, which is also the result when no reference is set.
                s = std::pow(static_cast<float>(length) / static_cast<float>(reference),
                             scaling_factor * std::pow(position, scaling_exponent));
            }
            for (long p = 0; p < length; ++p)
            {
                const float angle = static_cast<float>(p) * s * inv_freq;
                // Tables are laid out by position: with 2 columns, position 3 and pair 1 are at
                // index 7. tables_for hands out this layout.
                cs[p * half_d + j] = std::cos(angle);
                sn[p * half_d + j] = std::sin(angle);
            }
        }
    }

    void rotary_positional_embedding_::setup_for(const tensor& x)
    {
        const long in_d_head = x.nc(), in_seq_len = x.nr();
        DLIB_CASSERT(in_d_head >= 2, "d_head must be at least 2 for rotation");
        DLIB_CASSERT(in_seq_len > 0, "seq_len must be positive");
        // Only a layer without a reference takes one here. Later calls, and a loaded layer that
        // already has one, keep theirs, so a longer window is still measured against the first.
        if (reference_length == 0)
            reference_length = static_cast<std::int32_t>(in_seq_len);
        build_tables(in_seq_len, in_d_head);
    }

    void rotary_positional_embedding_::prepare(long T, long width)
    {
        DLIB_CASSERT(width >= 2, "d_head must be at least 2 for rotation");
        DLIB_CASSERT(T > 0, "seq_len must be positive");
        // The length must match exactly; a longer table is not reused for a shorter window,
        // because with scaling on the angles depend on the length itself. Alternating between two
        // lengths therefore rebuilds on every change.
        if (seq_len != T || d_head != width || cos_cache.size() == 0 || sin_cache.size() == 0)
            build_tables(T, width);
    }

    void rotary_positional_embedding_::forward_tensor(const tensor& x, resizable_tensor& output)
    {
        prepare(x.nr(), x.nc());
        output.copy_size(x);
        // The rotation works in place, so it is given a copy and x stays as it was.
        std::copy(x.begin(), x.end(), output.begin());
        tt::apply_rotary_positional_embedding(false, output, cos_cache, sin_cache);
    }

    void rotary_positional_embedding_::tables_for(long T, long width, const float*& cos_rows,
                                                  const float*& sin_rows)
    {
        prepare(T, width);
        // The pointers lead into the layer's own caches. They hold until a call with another
        // length or width rebuilds the tables, so they should be fetched again after such a call.
        // Row p starts at p * (width / 2).
        cos_rows = cos_cache.host();
        sin_rows = sin_cache.host();
    }

    void rotary_positional_embedding_::backward_inplace(tensor& gradient)
    {
        // The gradient has the shape of the forward input, so this normally finds the same tables
        // in place; after a pass with another shape it rebuilds them.
        prepare(gradient.nr(), gradient.nc());
        tt::apply_rotary_positional_embedding(true, gradient, cos_cache, sin_cache);
    }

    void serialize(const rotary_positional_embedding_& item, std::ostream& out)
    {
        // Two tags open the stream, and the reader expects both in this order.
        serialize("layer_helper_v1", out);
        serialize("rotary_positional_embedding_", out);
        serialize(item.theta, out);
        serialize(item.cos_cache, out);
        serialize(item.sin_cache, out);
        serialize(item.scaling_factor, out);
        serialize(item.scaling_exponent, out);
        serialize(static_cast<long>(item.reference_length), out);
        serialize(item.scaling_enabled, out);
    }

    void deserialize(rotary_positional_embedding_& item, std::istream& in)
    {
        std::string version;
        deserialize(version, in);
        if (version != "layer_helper_v1")
            throw serialization_error("Unexpected version while deserializing layer_helper: " + version);
        deserialize(version, in);
        if (version != "rotary_positional_embedding_")
            throw serialization_error("Unexpected version '" + version +
                                      "' while deserializing rotary_positional_embedding_");
        rotary_positional_embedding_ read;
        // Read at the width it was written in, so that the range check comes before the value is
        // narrowed to 32 bits.
        long reference = 0;
        deserialize(read.theta, in);
        deserialize(read.cos_cache, in);
        deserialize(read.sin_cache, in);
        deserialize(read.scaling_factor, in);
        deserialize(read.scaling_exponent, in);
        deserialize(reference, in);
        deserialize(read.scaling_enabled, in);
        // Zero is accepted and means that no reference is set yet; the largest accepted value is
        // 1048576.
        if (reference < 0 || reference > rotary_length_limit)
            throw serialization_error("Invalid reference length found while deserializing "
                                      "rotary_positional_embedding_");
        read.reference_length = static_cast<std::int32_t>(reference);
        // seq_len and d_head stay 0: the first forward pass builds its tables.
        item = std::move(read);
    }

    std::ostream& operator<<(std::ostream& out, const rotary_positional_embedding_& item)
    {
        return out << "rotary_positional_embedding\t (theta=" << item.get_theta()
                   << ", scaling=" << (item.is_scaling_enabled() ? "true" : "false") << ")";
    }

    void to_xml(const rotary_positional_embedding_& item, std::ostream& out)
    {
        // A reference_length of 0 in the output marks a layer that has not yet taken one from an
        // input.
        out << "<rotary_positional_embedding theta='" << item.get_theta() << "' scaling='"
            << (item.is_scaling_enabled() ? "true" : "false") << "' reference_length='"
            << item.get_reference_length() << "'/>\n";
    }
}
