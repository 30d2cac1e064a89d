// dlib::embeddings_: the byte embedding at the bottom of the span networks.
// Its input holds one token id per row (the first column); its output has a
// row of embedding_dim values per id, read from a table of num_embeddings rows.
// An id outside the table gives a row of zeros.
#pragma once

#include "engine/dnn/tensor_kernels.h"

#include <dlib/dnn/core.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>

namespace dlib
{
    // Turns a tensor of token ids into vectors by looking each id up in one learned table, which
    // is also the layer's whole parameter tensor. The table gets its size from setup or from
    // deserialize, so one of them must run before forward. Backward produces a gradient for the
    // table alone and leaves the subnet's gradient untouched. Loading checks the stored shape
    // against the template arguments before it replaces the layer.
    template <unsigned long num_embeddings_, unsigned long embedding_dim_>
    class embeddings_
    {
        static_assert(num_embeddings_ > 0 && embedding_dim_ > 0, "an embedding table needs rows and columns");

    public:
        embeddings_() = default;

        unsigned long get_num_embeddings() const { return num_embeddings; }
        unsigned long get_embedding_dim() const { return embedding_dim; }

        template <typename SUBNET>
        void setup(const SUBNET& /*sub*/)
        {
            // The table's shape is (num_embeddings, embedding_dim, 1, 1), one sample per id;
            // deserialize insists on the same four dimensions.
            embs.set_size(num_embeddings, embedding_dim);
            // The seed comes from the C library's generator, so a prior std::srand decides whether
            // two runs start from the same table.
            dlib::rand rnd(std::rand());
            float* table = embs.host();
            for (size_t i = 0; i < embs.size(); ++i)
                table[i] = static_cast<float>(rnd.get_random_gaussian());
        }

        template <typename SUBNET>
        void forward(const SUBNET& sub, resizable_tensor& output)
        {
            const tensor& ids = sub.get_output();
            // The id column is replaced by the vector: ids of shape (2, 1, 100, 1) with
            // embedding_dim 64 give (2, 1, 100, 64).
            output.set_size(ids.num_samples(), ids.k(), ids.nr(), embedding_dim);
            tt::embeddings(output, ids, embs);
        }

        // The ids get no gradient; the table's rows collect those of their uses.
        template <typename SUBNET>
        void backward(const tensor& gradient_input, SUBNET& sub, tensor& params_grad)
        {
            // Starts from zero so that rows whose id does not occur in this batch do not keep
            // values from an earlier pass.
            params_grad = 0;
            tt::embeddings_gradient(sub.get_output(), gradient_input, params_grad);
        }

        const tensor& get_layer_params() const { return embs; }
        tensor& get_layer_params() { return embs; }

        friend void serialize(const embeddings_& item, std::ostream& out)
        {
            // The order and types of these writes are the stream format; deserialize reads them
            // back one for one.
            serialize("embeddings_", out);
            serialize(item.embs, out);
            serialize(static_cast<unsigned long>(item.num_embeddings), out);
            serialize(static_cast<unsigned long>(item.embedding_dim), out);
            serialize(item.learning_rate_multiplier, out);
            // Carries no state, but deserialize consumes it; dropping it on one side only would
            // shift the reading of whatever follows the layer.
            serialize(false, out);
        }

        friend void deserialize(embeddings_& item, std::istream& in)
        {
            std::string version;
            deserialize(version, in);
            if (version != "embeddings_")
                throw serialization_error("Unexpected version found while deserializing dlib::embeddings_.");
            // Everything is read into a local object, so a stream that fails halfway leaves item
            // as it was.
            embeddings_ read;
            unsigned long rows = 0, width = 0;
            bool ignored = false;
            // An empty table, as saved before setup, passes the shape check below; any other must
            // be exactly rows x width.
            deserialize(read.embs, in);
            deserialize(rows, in);
            deserialize(width, in);
            deserialize(read.learning_rate_multiplier, in);
            deserialize(ignored, in);
            // The forward pass reads rows of the template's width from the table.
            if (rows != num_embeddings_ || width != embedding_dim_ ||
                (read.embs.size() != 0 &&
                 (read.embs.num_samples() != static_cast<long>(rows) || read.embs.k() != static_cast<long>(width) ||
                  read.embs.nr() != 1 || read.embs.nc() != 1)))
                throw serialization_error("The table of a dlib::embeddings_ does not match its shape.");
            item = std::move(read);
        }

        friend std::ostream& operator<<(std::ostream& out, const embeddings_& item)
        {
            return out << "embeddings\t (num_embeddings=" << item.num_embeddings
                       << ", embedding_dim=" << item.embedding_dim << ")";
        }

        friend void to_xml(const embeddings_& item, std::ostream& out)
        {
            out << "<embeddings num_embeddings='" << item.num_embeddings << "' embedding_dim='"
                << item.embedding_dim << "' learning_rate_mult='" << item.learning_rate_multiplier << "'>\n";
            out << mat(item.embs);
            out << "</embeddings>\n";
        }

    private:
        resizable_tensor embs;
        std::uint32_t num_embeddings = num_embeddings_;
        std::uint32_t embedding_dim = embedding_dim_;
        double learning_rate_multiplier = 1.0;
    };

    template <unsigned long num_embeddings, unsigned long embedding_dim, typename SUBNET>
    using embeddings = add_layer<embeddings_<num_embeddings, embedding_dim>, SUBNET>;
}
