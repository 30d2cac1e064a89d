// Helpers of the model layer tests: random tensors, checks that a call raises
// a given message, and adaptor layers that let dlib's test_layer drive layers
// whose input must have a particular shape.
#pragma once

#include <dlib/dnn.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

#include <unistd.h>

namespace dnn_test
{
    inline void fill_random(dlib::tensor& t, unsigned seed, float sigma = 1.0f)
    {
        dlib::rand rnd(seed);
        for (float& v : t)
            v = static_cast<float>(rnd.get_random_gaussian()) * sigma;
    }

    // The message of what fn raises (dlib::fatal_error or serialization_error),
    // or "" when it raises nothing.
    inline std::string raised_message(const std::function<void()>& fn)
    {
        try
        {
            fn();
        }
        catch (const std::exception& e)
        {
            return e.what();
        }
        return "";
    }

    template <typename E>
    bool raises(const std::function<void()>& fn, const std::string& text)
    {
        try
        {
            fn();
        }
        catch (const E& e)
        {
            const std::string what = e.what();
            if (what.find(text) != std::string::npos)
                return true;
            ADD_FAILURE() << "raised \"" << what << "\" without \"" << text << "\"";
            return false;
        }
        ADD_FAILURE() << "nothing raised, expected \"" << text << "\"";
        return false;
    }

    // A subnet whose output and gradient are views of another subnet's.
    template <typename SUBNET>
    class view_subnet
    {
    public:
        view_subnet(SUBNET& sub, long k, long nr, long nc) : sub_(sub)
        {
            const long n = sub.get_output().num_samples();
            view_ = dlib::alias_tensor(n, k, nr, nc);
        }
        const dlib::tensor& get_output() const
        {
            out_.emplace(view_(const_cast<dlib::tensor&>(sub_.get_output()), 0));
            return *out_;
        }
        dlib::tensor& get_gradient_input()
        {
            grad_.emplace(view_(sub_.get_gradient_input(), 0));
            return *grad_;
        }

    private:
        SUBNET& sub_;
        dlib::alias_tensor view_;
        mutable std::optional<dlib::alias_tensor_instance> out_;
        std::optional<dlib::alias_tensor_instance> grad_;
    };

    // Presents the random input of test_layer to L as (n, 1, rest / width,
    // width): L needs one channel and a fixed last dimension.
    template <typename L, long width>
    class one_channel
    {
    public:
        template <typename SUBNET>
        void setup(const SUBNET& sub)
        {
            auto v = make_view(sub);
            layer_.setup(v);
        }
        template <typename SUBNET>
        void forward(const SUBNET& sub, dlib::resizable_tensor& output)
        {
            auto v = make_view(sub);
            layer_.forward(v, output);
        }
        template <typename SUBNET>
        void backward(const dlib::tensor& gradient_input, SUBNET& sub, dlib::tensor& params_grad)
        {
            auto v = make_view(sub);
            layer_.backward(gradient_input, v, params_grad);
        }
        const dlib::tensor& get_layer_params() const { return layer_.get_layer_params(); }
        dlib::tensor& get_layer_params() { return layer_.get_layer_params(); }
        L& layer() { return layer_; }

    private:
        template <typename SUBNET>
        static view_subnet<SUBNET> make_view(const SUBNET& sub)
        {
            const dlib::tensor& x = sub.get_output();
            const long rest = static_cast<long>(x.size() / x.num_samples());
            return view_subnet<SUBNET>(const_cast<SUBNET&>(sub), 1, rest / width, width);
        }
        L layer_;
    };

    // xmllint's verdict on xml: 1 well-formed, 0 not, -1 when xmllint is absent.
    inline int xmllint_verdict(const std::string& xml)
    {
        if (access("/usr/bin/xmllint", X_OK) != 0)
            return -1;
        // xmllint may stop reading at the first fault.
        signal(SIGPIPE, SIG_IGN);
        FILE* pipe = popen("/usr/bin/xmllint --noout - 2>/dev/null", "w");
        if (!pipe)
            return -1;
        fwrite(xml.data(), 1, xml.size(), pipe);
        const int status = pclose(pipe);
        return status == 0 ? 1 : 0;
    }

    template <typename T>
    T round_trip(const T& item)
    {
        std::ostringstream out;
        serialize(item, out);
        std::istringstream in(out.str());
        T read;
        deserialize(read, in);
        return read;
    }

    template <typename T>
    std::string stored(const T& item)
    {
        // dlib's overloads for plain values, and by argument lookup those
        // of the types declared after this header.
        using dlib::serialize;
        std::ostringstream out;
        serialize(item, out);
        return out.str();
    }

    // A minimal subnet holding one tensor and its gradient.
    class tensor_subnet
    {
    public:
        explicit tensor_subnet(const dlib::tensor& x) : x_(x) { grad_.copy_size(x); grad_ = 0; }
        const dlib::tensor& get_output() const { return x_; }
        dlib::tensor& get_gradient_input() { return grad_; }

    private:
        dlib::resizable_tensor x_, grad_;
    };
}
