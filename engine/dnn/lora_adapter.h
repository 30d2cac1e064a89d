// The low-rank adapter of a linear projection: inactive, a low-rank update of
// the weight (LoRA) or a weight-decomposed low-rank update (DoRA). Its values
// live in the owning layer's parameter tensor (A, then B, then for DoRA the
// magnitudes m); the adapter holds their geometry and its workspaces.
//
// With W the base weight (in_dim x out_dim), the corrected weight is
// W + scale*A*B^T, scale = alpha/rank. DoRA then multiplies every column j of
// the product by m_j / |column j of the corrected weight|.
#pragma once

#include <dlib/cuda/tensor.h>

#include <cstddef>
#include <cstdint>
#include <iosfwd>

namespace dlib
{
    enum class adapter_method : std::int32_t
    {
        none = 0,
        lora = 1,
        dora = 2
    };

    class low_rank_adapter
    {
    public:
        low_rank_adapter() = default;

        // Sets the geometry; rank 0 or adapter_method::none leaves the adapter
        // inactive. Raises fatal_error on a negative rank or, for an active
        // adapter, a dimension that is not positive.
        void configure(long in_dim, long out_dim, long rank, adapter_method method, double alpha);

        bool is_active() const { return rank_ > 0 && method_ != adapter_method::none; }
        bool is_dora() const { return is_active() && method_ == adapter_method::dora; }
        // Values the adapter keeps in the owning parameter tensor.
        std::uint64_t num_params() const;

        long in_dim() const { return in_dim_; }
        long out_dim() const { return out_dim_; }
        long rank() const { return rank_; }
        adapter_method method() const { return method_; }
        double alpha() const { return alpha_; }
        float scale() const { return scale_; }

        // The views of A, B and m into the owning tensor, from offset on.
        alias_tensor_const_instance a_view(const tensor& params, std::uint64_t offset) const;
        alias_tensor_const_instance b_view(const tensor& params, std::uint64_t offset) const;
        alias_tensor_const_instance m_view(const tensor& params, std::uint64_t offset) const;

        // output already holds x*W (x of R rows of in_dim values, output R rows
        // of out_dim); adds the correction. Does nothing when inactive.
        void apply(const tensor& x, const tensor& W, const tensor& A, const tensor& B, const tensor& m,
                   tensor& output);
        // apply with the views read from params at offset.
        void apply(const tensor& x, const tensor& W, const tensor& params, std::uint64_t offset, tensor& output);

        // The DoRA column scales m_j / sqrt(max(|column j of W + dW|^2, epsilon)).
        void compute_column_scales(const tensor& W, const tensor& A, const tensor& B, const tensor& m);
        const resizable_tensor& column_scales() const { return column_scales_; }

        // The squared norm of every column of the base weight.
        void refresh_base_sqnorm(const tensor& base_w);

        friend void serialize(const low_rank_adapter& item, std::ostream& out);
        friend void deserialize(low_rank_adapter& item, std::istream& in);

    private:
        std::int32_t in_dim_ = 0, out_dim_ = 0, rank_ = 0;
        adapter_method method_ = adapter_method::none;
        float scale_ = 0;
        double alpha_ = 0;
        alias_tensor a_, b_, m_;
        resizable_tensor low_, output_copy_, ata_, wta_, bata_, cross_, quad_, norm2_;
        double epsilon_ = 1e-12;
        resizable_tensor base_sqnorm_;
        resizable_tensor column_scales_;
    };

    std::ostream& operator<<(std::ostream& out, const low_rank_adapter& item);
    void to_xml(const low_rank_adapter& item, std::ostream& out);
}
