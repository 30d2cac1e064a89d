// dlib::tril_: keeps the lower triangle of every plane of its input (column x
// at most row r + diag) and sets the other values to the masked value. The
// attention layer carries one in its stored form.
#pragma once

#include <dlib/dnn/core.h>

#include <iostream>
#include <limits>
#include <string>

namespace dlib
{
    class tril_
    {
    public:
        explicit tril_(long diag_ = 0, float masked_value_ = -std::numeric_limits<float>::infinity())
            : diag(diag_), masked_value(masked_value_)
        {
        }

        long get_diag() const { return diag; }
        float get_masked_value() const { return masked_value; }

        template <typename SUBNET>
        void setup(const SUBNET& /*sub*/)
        {
        }

        void forward_inplace(const tensor& input, tensor& output) { walk(input, output, true, false); }

        // In place the gradient is assigned; otherwise it is added, as dlib's
        // in-place layers do.
        void backward_inplace(const tensor& gradient_input, tensor& data_grad, tensor& /*params_grad*/)
        {
            walk(gradient_input, data_grad, false, !is_same_object(gradient_input, data_grad));
        }

        const tensor& get_layer_params() const { return params; }
        tensor& get_layer_params() { return params; }

        dpoint map_input_to_output(const dpoint& p) const { return p; }
        dpoint map_output_to_input(const dpoint& p) const { return p; }

        friend void serialize(const tril_& item, std::ostream& out)
        {
            serialize("layer_helper_v1", out);
            serialize("tril_", out);
            serialize(item.diag, out);
            serialize(item.masked_value, out);
        }

        friend void deserialize(tril_& item, std::istream& in)
        {
            std::string version;
            deserialize(version, in);
            if (version != "layer_helper_v1")
                throw serialization_error("Unexpected version while deserializing layer_helper: " + version);
            deserialize(version, in);
            if (version != "tril_")
                throw serialization_error("Unexpected version '" + version + "' found while deserializing dlib::tril_.");
            tril_ read;
            deserialize(read.diag, in);
            deserialize(read.masked_value, in);
            item = read;
        }

        friend std::ostream& operator<<(std::ostream& out, const tril_& item)
        {
            return out << "tril\t (diag=" << item.diag << ", masked_value=" << item.masked_value << ")";
        }

        friend void to_xml(const tril_& item, std::ostream& out)
        {
            out << "<tril diag='" << item.diag << "' masked_value='" << item.masked_value << "'/>\n";
        }

    private:
        // Copies the kept values of in to out and masks the rest: with the
        // masked value in the forward pass, with 0 for the gradient.
        void walk(const tensor& in, tensor& out, bool forward, bool add) const
        {
            const long planes = in.num_samples() * in.k(), nr = in.nr(), nc = in.nc();
            const float* a = in.host();
            float* b = out.host();
            const float masked = forward ? masked_value : 0.0f;
            for (long p = 0; p < planes; ++p)
                for (long r = 0; r < nr; ++r)
                    for (long x = 0; x < nc; ++x)
                    {
                        const long at = (p * nr + r) * nc + x;
                        const float v = x <= r + diag ? a[at] : masked;
                        b[at] = add ? b[at] + v : v;
                    }
        }

        long diag;
        float masked_value;
        resizable_tensor params;
    };

    template <typename SUBNET>
    using tril = add_layer<tril_, SUBNET>;
}
