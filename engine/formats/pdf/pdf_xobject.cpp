/*
 * Carries out the drawing of a named XObject by looking it up in the resources and branching on
 * its subtype. Images are counted and, when records are kept, placed; forms are decoded and handed
 * back to the interpreter, which can lead here again for nested forms. The interpreter context
 * carries the current stream, the current form use and the set of running forms, so these are put
 * back once a form has been run. Names that do not resolve to a usable stream are ignored
 * silently.
 */
#include "engine/formats/pdf/pdf_xobject.h"

#include "engine/formats/pdf/pdf_filters.h"
#include "engine/formats/pdf/pdf_limits.h"
#include "engine/formats/pdf/pdf_reader.h"

#include "engine/interface/engine_errors.h"

namespace dlib::pdf_impl
{
    void do_xobject(content_interpreter& context, const object* resources, const std::string& name,
                    const graphics_state& state, int depth, std::uint64_t start)
    {
        if (!resources || !resources->is_dictionary()) return;
        const object* xobjects = context.reader.lookup(*resources, "XObject");
        if (!xobjects || !xobjects->is_dictionary()) return;
        const object* entry = xobjects->find(name);
        if (!entry) return;
        const object& target = context.reader.resolve(*entry, 1);
        if (!target.is_stream()) return;
        // Followed like every other /Subtype, so one object gives one answer.
        const object* subtype = context.reader.lookup(target, "Subtype");
        if (!subtype || !subtype->is_name()) return;
        // 0 stands for an object without a number of its own; such images are counted but not
        // recorded, and such forms open no new use.
        const std::int32_t number = entry->is_reference() ? entry->object_number : 0;
        if (subtype->text == "Image") {
            ++context.page.images;
            if (context.records && entry->is_reference())
                context.records->images.push_back({context.stream_id, start, context.records->page_index, state.ctm, number});
            return;
        }
        if (subtype->text != "Form") return;
        // Running forms are known by the address of their resolved object, so a form that reaches
        // itself again is skipped instead of recursing.
        if (context.forms_in_progress.count(&target)) return;
        if (context.forms_in_progress.size() > limits::forms_in_progress) return;
        // The count lives in the reader and does not go down when a form ends, so it bounds total
        // work where the check before bounds nesting.
        if (++context.reader.forms_invoked > limits::forms_invoked)
            throw dlib::pdf_error("PDF: the forms of the document call one another beyond the work limit");
        context.forms_in_progress.insert(&target);
        const std::uint64_t outer_use = context.form_use;
        if (context.records && number > 0) {
            // The index is taken before the push, so it points at the new entry: with three uses
            // recorded, this one is 3.
            context.form_use = context.records->form_uses.size();
            context.records->form_uses.push_back({context.stream_id, start, context.records->page_index, number});
        }
        run_form(context, target, resources, state.ctm, depth, number);
        context.form_use = outer_use;
        context.forms_in_progress.erase(&target);
    }

    void run_form(content_interpreter& context, const object& form, const object* fallback_resources,
                  const matrix& caller_matrix, int depth, std::int32_t object_number)
    {
        const object* resources = context.reader.lookup(form, "Resources");
        if (!resources) resources = fallback_resources;
        struct restore
        {
            content_interpreter& c;
            std::int64_t stream_id;
            std::uint64_t op_index;
            // Restores the caller's position on an exception as well, so later operators are not
            // recorded under the form's stream.
            ~restore()
            {
                c.stream_id = stream_id;
                c.op_index = op_index;
            }
        } saved{context, context.stream_id, context.op_index};
        context.stream_id = object_number;
        const std::string data = decode_stream(context.reader, form);
        // The form's matrix applies first and the caller's after it; swapping them would misplace
        // scaled or rotated forms.
        const matrix start = multiply(xobject_matrix(context, form), caller_matrix);
        context.interpret(data, resources, start, depth + 1);
    }

    matrix xobject_matrix(content_interpreter& context, const object& stream)
    {
        const object* m = context.reader.lookup(stream, "Matrix");
        if (!m || !m->is_array() || m->items.size() < 6) return {};
        double v[6];
        for (int i = 0; i < 6; ++i) {
            const object& e = context.reader.resolve(m->items[static_cast<std::size_t>(i)], 1);
            // An entry that is not a number counts as 0, while an array that is too short falls
            // back to the default matrix above.
            v[i] = e.is_number() ? e.number : 0;
        }
        return {v[0], v[1], v[2], v[3], v[4], v[5]};
    }
}
