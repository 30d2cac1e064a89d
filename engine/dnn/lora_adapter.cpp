/*
 * Adds a low-rank correction to the finished output of a linear projection. configure fixes the
 * geometry and so the places of A, B and m in the caller's parameter tensor; the view methods cut
 * that tensor into the operands of apply. apply adds the correction and, for DoRA, takes one
 * factor per output column from compute_column_scales. The squared column norms of the base weight
 * are kept between calls, so after a change to W's values refresh_base_sqnorm or configure must
 * run before the next DoRA apply. The stream functions carry the geometry, not the values of A, B
 * and m.
 */
#include "engine/dnn/lora_adapter.h"

#include "engine/dnn/tensor_kernels.h"

#include <dlib/cuda/tensor_tools.h>
#include <dlib/serialize.h>

#include <algorithm>
#include <ostream>

// Products and sums stay apart so both engine builds give the same bits.
#pragma GCC optimize("fp-contract=off")

namespace dlib
{
    void low_rank_adapter::configure(long in_dim, long out_dim, long rank, adapter_method method, double alpha)
    {
        DLIB_CASSERT(rank >= 0, "adapter rank must be non-negative");
        DLIB_CASSERT(rank == 0 || (in_dim > 0 && out_dim > 0), "an active adapter needs positive dimensions");
        in_dim_ = static_cast<std::int32_t>(in_dim);
        out_dim_ = static_cast<std::int32_t>(out_dim);
        rank_ = static_cast<std::int32_t>(rank);
        // Any value other than none and dora works as LoRA.
        method_ = method;
        alpha_ = alpha;
        // Rank 0 must not reach the division. Alpha 16 with rank 8 gives a scale of 2.
        scale_ = rank > 0 ? static_cast<float>(alpha / rank) : 0.0f;
        // An empty cache no longer has out_dim_ entries, which makes the next
        // compute_column_scales measure the new base weight.
        base_sqnorm_.clear();
        // The old shapes are cleared first because the code below sets m_ for DoRA only: a layer
        // switched from DoRA to LoRA must end with an empty m_.
        a_ = alias_tensor();
        b_ = alias_tensor();
        m_ = alias_tensor();
        if (is_active())
        {
            // With in_dim 4, out_dim 3 and rank 2, A takes 8 values, B 6 and m 3. num_params has
            // to agree with these shapes.
            a_ = alias_tensor(in_dim, rank, 1, 1);
            b_ = alias_tensor(out_dim, rank, 1, 1);
            if (method_ == adapter_method::dora)
                m_ = alias_tensor(out_dim, 1, 1, 1);
        }
    }

    std::uint64_t low_rank_adapter::num_params() const
    {
        if (!is_active())
            return 0;
        // Widening before the products keeps them from overflowing 32 bits. Dimensions 4 and 3 at
        // rank 2 give 8 + 6 = 14 values, or 17 with DoRA's magnitudes.
        const std::uint64_t r = static_cast<std::uint64_t>(rank_);
        std::uint64_t n = r * static_cast<std::uint64_t>(in_dim_) + static_cast<std::uint64_t>(out_dim_) * r;
        if (method_ == adapter_method::dora)
            n += static_cast<std::uint64_t>(out_dim_);
        return n;
    }

    alias_tensor_const_instance low_rank_adapter::a_view(const tensor& params, std::uint64_t offset) const
    {
        return a_(params, offset);
    }

    alias_tensor_const_instance low_rank_adapter::b_view(const tensor& params, std::uint64_t offset) const
    {
        // B starts where A ends: at offset 10, with 8 values in A, it begins at 18.
        return b_(params, offset + a_.size());
    }

    alias_tensor_const_instance low_rank_adapter::m_view(const tensor& params, std::uint64_t offset) const
    {
        return m_(params, offset + a_.size() + b_.size());
    }

    void low_rank_adapter::apply(const tensor& x, const tensor& W, const tensor& params, std::uint64_t offset,
                                 tensor& output)
    {
        if (!is_active())
            return;
        // m_view is taken for LoRA as well. It is empty there, and the other overload returns
        // before using it.
        apply(x, W, a_view(params, offset), b_view(params, offset), m_view(params, offset), output);
    }

    void low_rank_adapter::apply(const tensor& x, const tensor& W, const tensor& A, const tensor& B,
                                 const tensor& m, tensor& output)
    {
        if (!is_active())
            return;
        // Only the value counts matter, not how the tensors split them into dimensions: 20 values
        // at in_dim 4 are 5 rows, so output must hold 15 at out_dim 3.
        DLIB_CASSERT(x.size() % in_dim_ == 0 && output.size() % out_dim_ == 0 &&
                     x.size() / in_dim_ == output.size() / out_dim_);
        const long rows = static_cast<long>(x.size() / in_dim_);
        alias_tensor x_rows(rows, in_dim_), y_rows(rows, out_dim_);
        auto X = x_rows(x, 0);
        auto Y = y_rows(output, 0);
        low_.set_size(rows, rank_);
        // Going through A first leaves just rank_ values per row, so the full in_dim x out_dim
        // product A*B^T is not formed.
        tt::gemm(0, low_, 1, X, false, A, false);
        // The leading 1 keeps the x*W already in output and adds to it; Y is a view, so the sum
        // lands in the caller's tensor.
        tt::gemm(1, Y, scale_, low_, false, B, true);
        if (method_ != adapter_method::dora)
            return;
        // The factors apply to the sum of base and correction, hence this step comes after the
        // addition.
        compute_column_scales(W, A, B, m);
        // The copy gives scale_columns a source apart from the destination it writes.
        output_copy_.set_size(rows, out_dim_);
        std::copy(Y.host(), Y.host() + Y.size(), output_copy_.host());
        tt::scale_columns(Y, output_copy_, column_scales_);
    }

    void low_rank_adapter::compute_column_scales(const tensor& W, const tensor& A, const tensor& B,
                                                 const tensor& m)
    {
        if (base_sqnorm_.size() != static_cast<size_t>(out_dim_))
            refresh_base_sqnorm(W);
        // With w_j a column of W and b_j a row of B, |w_j + s*A*b_j|^2 = |w_j|^2 + 2s*w_j.(A*b_j)
        // + s^2*b_j.(A^T*A*b_j). The three products below supply the last two terms without
        // building the corrected weight.
        alias_tensor w_matrix(in_dim_, out_dim_);
        ata_.set_size(rank_, rank_);
        wta_.set_size(out_dim_, rank_);
        bata_.set_size(out_dim_, rank_);
        tt::gemm(0, ata_, 1, A, true, A, false);
        tt::gemm(0, wta_, 1, w_matrix(W, 0), true, A, false);
        tt::gemm(0, bata_, 1, B, false, ata_, false);
        cross_.set_size(out_dim_);
        quad_.set_size(out_dim_);
        norm2_.set_size(out_dim_);
        const float* wta = wta_.host();
        const float* bata = bata_.host();
        const float* b = B.host();
        const float* base = base_sqnorm_.host();
        float* cross = cross_.host();
        float* quad = quad_.host();
        float* norm2 = norm2_.host();
        const float two_scale = 2 * scale_, scale_sq = scale_ * scale_;
        for (long j = 0; j < out_dim_; ++j)
        {
            float c = 0, q = 0;
            for (long r = 0; r < rank_; ++r)
            {
                // Row j of W^T*A against row j of B gives the cross term; row j of B*A^T*A against
                // the same row gives the quadratic one.
                c += wta[j * rank_ + r] * b[j * rank_ + r];
                q += bata[j * rank_ + r] * b[j * rank_ + r];
            }
            cross[j] = c;
            quad[j] = q;
            // With base 4, scale 0.5, c = 2 and q = 4 this is 4 + 1*2 + 0.25*4 = 7.
            norm2[j] = 1.0f * base[j] + two_scale * c + scale_sq * q;
        }
        column_scales_.set_size(out_dim_);
        // Where the correction cancels a column, rounding can leave its squared norm at or just
        // below zero; epsilon_ keeps the root and the division usable.
        tt::divide_by_sqrt(column_scales_, m, norm2_, epsilon_);
    }

    void low_rank_adapter::refresh_base_sqnorm(const tensor& base_w)
    {
        const long in = in_dim_, out = out_dim_;
        DLIB_CASSERT(base_w.size() == static_cast<size_t>(in) * out,
                     "base weight does not match the configured geometry");
        base_sqnorm_.set_size(out);
        base_sqnorm_ = 0;
        float* norms = base_sqnorm_.host();
        const float* w = base_w.host();
        // The weight is stored by rows of inputs, so this order reads it straight through while
        // adding to every column's sum. Rows {1, 2} and {3, 4} give 10 and 20.
        for (long i = 0; i < in; ++i)
            for (long j = 0; j < out; ++j)
                norms[j] += w[i * out + j] * w[i * out + j];
    }

    void serialize(const low_rank_adapter& item, std::ostream& out)
    {
        // scale_ and the cached norms are not written: the reader gets the first from configure
        // and the second on the next DoRA pass.
        serialize("low_rank_adapter_", out);
        serialize(static_cast<long>(item.in_dim_), out);
        serialize(static_cast<long>(item.out_dim_), out);
        serialize(static_cast<long>(item.rank_), out);
        serialize(static_cast<int>(item.method_), out);
        serialize(item.alpha_, out);
    }

    void deserialize(low_rank_adapter& item, std::istream& in)
    {
        std::string version;
        deserialize(version, in);
        if (version != "low_rank_adapter_")
            throw serialization_error("Unexpected version found while deserializing dlib::low_rank_adapter.");
        long in_dim = 0, out_dim = 0, rank = 0;
        int method = 0;
        double alpha = 0;
        deserialize(in_dim, in);
        deserialize(out_dim, in);
        deserialize(rank, in);
        deserialize(method, in);
        deserialize(alpha, in);
        // Refused geometry is a damaged stream, not a broken precondition: the
        // same messages as configure's checks, raised as serialization errors.
        // The dimensions must also fit the 32-bit members.
        constexpr long dimension_limit = 1L << 30;
        if (rank < 0)
            throw serialization_error("adapter rank must be non-negative");
        if (rank != 0 && (in_dim <= 0 || out_dim <= 0))
            throw serialization_error("an active adapter needs positive dimensions");
        // The lower bounds matter for rank 0 only, since an active adapter has already been held
        // to positive dimensions.
        if (rank > dimension_limit || in_dim > dimension_limit || out_dim > dimension_limit ||
            in_dim < -dimension_limit || out_dim < -dimension_limit)
            throw serialization_error("The geometry of a dlib::low_rank_adapter is too large.");
        // item is first touched here, after all reads and checks, so a throw above leaves it as it
        // was.
        item.configure(in_dim, out_dim, rank, static_cast<adapter_method>(method), alpha);
    }

    std::ostream& operator<<(std::ostream& out, const low_rank_adapter& item)
    {
        if (!item.is_active())
            return out << "adapter=none";
        return out << "adapter=" << (item.is_dora() ? "dora" : "lora") << " rank=" << item.rank()
                   << " alpha=" << item.alpha();
    }

    void to_xml(const low_rank_adapter& item, std::ostream& out)
    {
        out << "<low_rank_adapter in_dim='" << item.in_dim() << "' out_dim='" << item.out_dim() << "' rank='"
            << item.rank() << "' method='" << static_cast<int>(item.method()) << "' alpha='" << item.alpha()
            << "'/>\n";
    }
}
