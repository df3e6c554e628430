/*
 * Writes images, effects and materials as fixed-size records in a BDAE buffer and links their
 * variable-length parts by labels. For effects and materials the whole record table goes down
 * first, while helpers push jobs for passes, parameters, values and strings onto a queue; draining
 * it afterwards writes their data and may queue more. Jobs hold copies of the data they write but
 * references to the builder and, in some cases, the writer and the queue, so the queue has to be
 * drained while those are alive. Image records are bound under their ids, which is how sampler
 * values refer to them.
 */
#include "kqtools/bdae_effects.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <utility>

namespace kqtools {

namespace {

using Label = BdaeBuilder::Label;
// Work written after the fixed records that refer to it, so that each table
// stays one run of records with its payload behind.
using EffectWork = std::deque<std::function<void()>>;

// Runs jobs first in, first out, including those a running job appends: a technique job queues
// pass jobs, and these queue defines, bindings and texts behind everything already waiting. The
// loop ends once no job adds more.
void drainEffectWork(EffectWork& pending) {
    while (!pending.empty()) {
        // Moved into a local before the pop, which destroys the front element; the job's captured
        // data has to live until the call returns.
        std::function<void()> work = std::move(pending.front());
        pending.pop_front();
        work();
    }
}

bool isSamplerValue(uint32_t type) {
    // Relies on the sampler types being numbered with no other type between these two.
    return type >= kBdaeSampler1D && type <= kBdaeSamplerRect;
}

uint32_t effectValueCount(const BdaeValue& value) {
    // A stored count of zero or more wins over the data, even when the two differ; a negative one
    // asks for the count to be worked out from the list that holds this type's values.
    if (value.count >= 0) {
        return static_cast<uint32_t>(value.count);
    }
    const uint32_t type = value.type;
    if (isSamplerValue(type)) {
        return static_cast<uint32_t>(value.samplers.size());
    }
    if (type == kBdaeLight || type == kBdaeUrl || type == kBdaeTechniqueValue) {
        return static_cast<uint32_t>(value.texts.size());
    }
    const uint32_t components = bdaeValueComponents(type);
    // Keeps the divisions below from dividing by zero for types without a component count.
    if (components == 0) {
        return 0;
    }
    if (type <= kBdaeChar4 || type == kBdaeColor) {
        // Counts whole elements: the division drops an incomplete tail, so 10 bytes of a four-byte
        // type count as 2.
        return static_cast<uint32_t>(value.bytes.size() / components);
    }
    if (type >= kBdaeInt && type <= kBdaeInt4) {
        return static_cast<uint32_t>(value.ints.size() / components);
    }
    // Has to come before the general division: bdaeValueComponents answers 1 for this type, but an
    // element is five floats, so 10 floats are 2 elements and not 10.
    if (type == kBdaeMatrixTexture) {
        return static_cast<uint32_t>(value.floats.size() / 5);
    }
    return static_cast<uint32_t>(value.floats.size() / components);
}

// Writes the values of `value` at the current position.
void writeEffectValueData(BdaeSceneWriter& writer, const BdaeValue& value) {
    // The type decides which list of the value is written; the other lists are ignored. The
    // layouts must match the sizes in effectElementBytes, from which the padding is worked out.
    BdaeBuilder& b = writer.builder();
    const uint32_t type = value.type;
    if (isSamplerValue(type)) {
        for (const BdaeSampler& s : value.samplers) {
            b.rel32(s.image.empty() ? BdaeBuilder::kNoLabel
                                    : writer.recordLabel(BdaeFamily::Image, s.image));
            b.u32(s.wrapU);
            // The record grows with the sampler type: 1D has the image, one wrap mode and two
            // filters (16 bytes), 2D and Rect add wrapV (20), 3D and Cube also wrapW (24).
            if (type != kBdaeSampler1D) {
                b.u32(s.wrapV);
            }
            if (type == kBdaeSampler3D || type == kBdaeSamplerCube) {
                b.u32(s.wrapW);
            }
            b.u32(s.mipFilter);
            b.u32(s.minFilter);
        }
        return;
    }
    if (type == kBdaeLight || type == kBdaeUrl) {
        for (const std::string& text : value.texts) {
            b.stringPointer(text);
        }
        return;
    }
    if (type == kBdaeTechniqueValue) {
        b.zeros(8);
        // One record is written whatever the number of texts: it holds the first text, or an empty
        // string when there is none.
        b.stringPointer(value.texts.empty() ? std::string() : value.texts.front());
        return;
    }
    if (type <= kBdaeChar4 || type == kBdaeColor) {
        b.bytes(value.bytes.data(), value.bytes.size());
        return;
    }
    if (type >= kBdaeInt && type <= kBdaeInt4) {
        for (int32_t v : value.ints) {
            b.i32(v);
        }
        return;
    }
    for (float v : value.floats) {
        b.f32(v);
    }
}

// Bytes of one element of a record type as written.
uint32_t effectElementBytes(uint32_t type) {
    // Types with a layout of their own are listed; the rest are plain arrays, so a three-float
    // type takes 3 * 4 = 12 bytes. A new record type needs a case here as well as in
    // writeEffectValueData.
    switch (type) {
        case kBdaeSampler1D:
            return 16;
        case kBdaeSampler2D:
        case kBdaeSamplerRect:
            return 20;
        case kBdaeSampler3D:
        case kBdaeSamplerCube:
            return 24;
        case kBdaeMatrixTexture:
            return 20;
        case kBdaeTechniqueValue:
            return 16;
        case kBdaeUrl:
            return 8;
        default:
            return bdaeValueComponents(type) * bdaeValueComponentBytes(type);
    }
}

// The values, padded with zero elements (no image, no text, zero numbers) up
// to `elements`, so that a count larger than the data never makes a reader
// take the next record's bytes for values.
void writeEffectValues(BdaeSceneWriter& writer, const BdaeValue& value, uint32_t elements) {
    BdaeBuilder& b = writer.builder();
    const size_t start = b.size();
    writeEffectValueData(writer, value);
    const size_t needed = static_cast<size_t>(elements) * effectElementBytes(value.type);
    // Pads but does not cut: for four elements of a three-float type with data for one, 48 bytes
    // are needed, 12 are written and 36 zeros follow. The test also keeps the unsigned subtraction
    // from wrapping when there is more data than needed.
    if (b.size() - start < needed) {
        b.zeros(needed - (b.size() - start));
    }
}

// Queues the element count and the values of a parameter; answers the labels
// of both (a count label of kNoLabel when `countLabel` is null).
void queueEffectValue(BdaeSceneWriter& writer, EffectWork& pending, const BdaeValue& value,
                      Label* countLabel, Label valuesLabel, uint32_t elements) {
    BdaeBuilder& b = writer.builder();
    const uint32_t count = effectValueCount(value);
    // The caller's element count can raise the padding but not lower it below the value's own
    // count; passing 0 leaves just that count.
    elements = std::max(elements, count);
    // The value is captured by copy because the caller is itself a job, whose own copy of the
    // parameters is destroyed when it returns, before this one runs.
    pending.push_back([&writer, &b, value, count, elements,
                       countLabel = countLabel ? *countLabel : 0, valuesLabel] {
        b.align(8);
        if (countLabel != BdaeBuilder::kNoLabel) {
            b.bind(countLabel);
            b.u32(count);
            // The count takes four bytes, so a second alignment brings the values to an 8-byte
            // boundary; some value types start with a pointer.
            b.align(8);
        }
        b.bind(valuesLabel);
        writeEffectValues(writer, value, elements);
    });
}

// A run of text pointers (names of levels, targets, varyings...).
Label queueEffectTexts(BdaeBuilder& b, EffectWork& pending, const std::vector<std::string>& texts) {
    // An empty list queues no job and its rel gets no target. Otherwise the label is returned
    // unbound, for the record to refer to now and the job to bind later.
    if (texts.empty()) {
        return BdaeBuilder::kNoLabel;
    }
    const Label label = b.newLabel();
    pending.push_back([&b, texts, label] {
        b.align(8);
        b.bind(label);
        for (const std::string& text : texts) {
            b.stringPointer(text);
        }
    });
    return label;
}

Label queueDefines(BdaeBuilder& b, EffectWork& pending, const std::vector<BdaeDefine>& defines) {
    if (defines.empty()) {
        return BdaeBuilder::kNoLabel;
    }
    const Label label = b.newLabel();
    pending.push_back([&b, defines, label] {
        b.align(8);
        b.bind(label);
        for (const BdaeDefine& d : defines) {
            b.stringPointer(d.name);
            b.stringPointer(d.value);
        }
    });
    return label;
}

// Parameter bindings then global bindings: (count, rel) pairs.
void writePassBindings(BdaeBuilder& b, EffectWork& pending, const BdaeShaderStage& stage) {
    Label bindings = BdaeBuilder::kNoLabel;
    if (!stage.bindings.empty()) {
        // Queueing writes nothing, so the two count and rel pairs at the end of this function
        // still land at the caller's current position, 16 bytes in all.
        bindings = b.newLabel();
        pending.push_back([&b, list = stage.bindings, bindings] {
            b.align(8);
            b.bind(bindings);
            for (const BdaeBinding& binding : list) {
                b.stringPointer(binding.shaderParameter);
                b.u16(binding.parameter);
                // Fills the 16-bit parameter number up to 8 bytes, so a binding takes 16 bytes and
                // the next pointer stays aligned.
                b.zeros(6);
            }
        });
    }
    Label globals = BdaeBuilder::kNoLabel;
    if (!stage.globalBindings.empty()) {
        globals = b.newLabel();
        pending.push_back([&b, list = stage.globalBindings, globals] {
            b.align(8);
            b.bind(globals);
            for (const BdaeGlobalBinding& binding : list) {
                b.stringPointer(binding.shaderParameter);
                b.stringPointer(binding.global);
            }
        });
    }
    b.i32(static_cast<int32_t>(stage.bindings.size()));
    b.rel32(bindings);
    b.i32(static_cast<int32_t>(stage.globalBindings.size()));
    b.rel32(globals);
}

void writeRenderState(BdaeBuilder& b, const std::array<uint32_t, 16>& state) {
    // Stops at 15 words (60 bytes); the sixteenth entry of the array is not written.
    for (uint32_t i = 0; i < 15; ++i) {
        b.u32(state[i]);
    }
}

void writeEffectPass(BdaeBuilder& b, EffectWork& pending, const BdaePass& pass, bool programmable) {
    if (!programmable) {
        const size_t start = b.size();
        // The fixed-function record carries no shader names or defines and takes its bindings from
        // stage 0 alone. Key 4, state 132, render state 60 and bindings 16 make 212 bytes before
        // the padding.
        b.u32(pass.fixedKey);
        std::vector<uint8_t> state = pass.fixedState;
        // Forces the state to exactly 132 bytes, zero-filling a shorter one and cutting a longer
        // one; another length would shift the render state behind it.
        state.resize(132, 0);
        b.bytes(state.data(), state.size());
        writeRenderState(b, pass.renderState);
        writePassBindings(b, pending, pass.stages[0]);
        // The subtraction is unsigned, so the fields above must not outgrow the record size, or
        // the fill length would wrap to a huge number. The same holds for the other fills measured
        // from start.
        b.zeros(start + kBdaeFixedPassSize - b.size());
        return;
    }
    const size_t start = b.size();
    for (const BdaeShaderStage& stage : pass.stages) {
        b.stringPointer(stage.shader);
        if (stage.options.empty()) {
            // Missing options become a pointer without a target, not a pointer to an empty string.
            b.pointer(BdaeBuilder::kNoLabel);
        } else {
            b.stringPointer(stage.options);
        }
        b.i32(static_cast<int32_t>(stage.defines.size()));
        b.rel32(queueDefines(b, pending, stage.defines));
        writePassBindings(b, pending, stage);
    }
    writeRenderState(b, pass.renderState);
    b.u16(pass.flags);
    b.zeros(34);
    b.i32(static_cast<int32_t>(pass.varyings.size()));
    b.rel32(queueEffectTexts(b, pending, pass.varyings));
    b.i32(static_cast<int32_t>(pass.semantics.size()));
    b.rel32(queueEffectTexts(b, pending, pass.semantics));
    b.zeros(start + kBdaeProgrammablePassSize - b.size());
}

void queueParameters(BdaeSceneWriter& writer, EffectWork& pending,
                     const std::vector<BdaeParameter>& parameters, Label label, bool effect) {
    BdaeBuilder& b = writer.builder();
    // Holds pending by reference because it queues dimensions and values while it runs. Those land
    // behind the last parameter record, so the table keeps a constant stride of
    // kBdaeParameterSize.
    pending.push_back([&writer, &b, &pending, parameters, label, effect] {
        b.align(8);
        b.bind(label);
        for (const BdaeParameter& p : parameters) {
            const size_t start = b.size();
            b.stringPointer(p.name);
            if (effect) {
                b.u32(p.value.type);
                b.u32(p.shaderType);
                std::vector<uint32_t> dimensions = p.dimensions;
                // Without explicit dimensions the parameter gets a single one, its own value
                // count, so front() below has an element to read.
                if (dimensions.empty()) {
                    dimensions.push_back(effectValueCount(p.value));
                }
                b.i32(static_cast<int32_t>(dimensions.size()));
                const Label dims = b.newLabel();
                b.rel32(dims);
                pending.push_back([&b, dimensions, dims] {
                    b.align(4);
                    b.bind(dims);
                    for (uint32_t d : dimensions) {
                        b.u32(d);
                    }
                });
                const Label values = b.newLabel();
                b.rel32(values);
                // No count label here: an effect parameter gives its size through the dimensions.
                // The first dimension sets the padding, so a dimension of 4 with one value is
                // followed by three zero elements.
                queueEffectValue(writer, pending, p.value, nullptr, values, dimensions.front());
            } else {
                b.zeros(8);
                b.u32(p.value.type);
                b.zeros(4);
                // A material parameter reaches its count through a rel to a separate word, which
                // the queued job writes in front of the values.
                Label count = b.newLabel();
                b.rel32(count);
                const Label values = b.newLabel();
                b.rel32(values);
                queueEffectValue(writer, pending, p.value, &count, values, 0);
            }
            // Brings both layouts, 28 bytes for an effect and 32 for a material, to the same
            // record size.
            b.zeros(start + kBdaeParameterSize - b.size());
        }
    });
}

void queueTechniques(BdaeBuilder& b, EffectWork& pending,
                     const std::vector<BdaeTechnique>& techniques, Label label, bool programmable) {
    pending.push_back([&b, &pending, techniques, label, programmable] {
        b.align(8);
        b.bind(label);
        for (const BdaeTechnique& t : techniques) {
            b.stringPointer(t.name);
            b.u32(static_cast<uint32_t>(t.passes.size()));
            Label passes = BdaeBuilder::kNoLabel;
            if (!t.passes.empty()) {
                passes = b.newLabel();
                // Passes get a job of their own, since writing them here would split the run of
                // technique records. The list is copied because t belongs to the outer job, which
                // is gone by the time this one runs.
                pending.push_back([&b, &pending, list = t.passes, passes, programmable] {
                    b.align(8);
                    b.bind(passes);
                    for (const BdaePass& pass : list) {
                        writeEffectPass(b, pending, pass, programmable);
                    }
                });
            }
            b.rel32(passes);
            b.u16(t.word);
            // With the 18 bytes before it this makes a 24-byte record, which keeps the next name
            // pointer 8-aligned.
            b.zeros(6);
        }
    });
}

void writeAmendment(BdaeBuilder& b, EffectWork& pending, const BdaeStageAmendment& stage) {
    b.stringPointer(stage.shader);
    b.i32(static_cast<int32_t>(stage.defines.size()));
    b.rel32(queueDefines(b, pending, stage.defines));
    b.zeros(8);
}

void writeModifiers(BdaeBuilder& b, EffectWork& pending, const BdaeModifiers& m) {
    b.u32(static_cast<uint32_t>(m.names.size()));
    b.rel32(queueEffectTexts(b, pending, m.names));
    b.u32(m.deferred ? 1u : 0u);
    // One variant label per variant: the defaults table and the variant table
    // both hold rels to them.
    std::vector<Label> variants;
    for (size_t i = 0; i < m.variants.size(); ++i) {
        variants.push_back(b.newLabel());
    }
    Label defaults = BdaeBuilder::kNoLabel;
    if (!m.defaultVariants.empty()) {
        defaults = b.newLabel();
        pending.push_back([&b, list = m.defaultVariants, variants, defaults] {
            b.align(4);
            b.bind(defaults);
            for (uint32_t v : list) {
                // An index outside the variant list still takes up an entry, but one without a
                // target: with two variants, 0 and 1 link and 5 does not.
                b.rel32(v < variants.size() ? variants[v] : BdaeBuilder::kNoLabel);
            }
        });
    }
    b.rel32(defaults);
    b.i32(static_cast<int32_t>(m.variants.size()));
    Label masks = BdaeBuilder::kNoLabel;
    Label table = BdaeBuilder::kNoLabel;
    if (!m.variants.empty()) {
        masks = b.newLabel();
        table = b.newLabel();
        pending.push_back([&b, &pending, list = m.variants, variants, masks, table] {
            b.align(4);
            b.bind(masks);
            for (const BdaeModifierVariant& v : list) {
                b.u8(v.mask);
            }
            // Masks take one byte each, so three of them need a byte of padding before the table
            // of four-byte rels.
            b.align(4);
            b.bind(table);
            for (Label l : variants) {
                b.rel32(l);
            }
            for (size_t i = 0; i < list.size(); ++i) {
                const BdaeModifierVariant& v = list[i];
                // A variant is 48 + 4 + 40 = 92 bytes, so the next one needs 4 bytes of padding
                // before its pointers. The gap does not matter to lookups, since variants are
                // reached by rel and not by stride.
                b.align(8);
                b.bind(variants[i]);
                writeAmendment(b, pending, v.stages[0]);
                writeAmendment(b, pending, v.stages[1]);
                b.u8(v.stages[0].clearDefines ? 1 : 0);
                b.u8(v.stages[1].clearDefines ? 1 : 0);
                b.zeros(2);
                std::vector<uint8_t> packed = v.packedRenderState;
                packed.resize(40, 0);
                b.bytes(packed.data(), packed.size());
            }
        });
    }
    b.rel32(masks);
    b.zeros(4);
    b.rel32(table);
}

void writeEffectProfile(BdaeSceneWriter& writer, EffectWork& pending, const BdaeEffectProfile& p,
                        bool programmable) {
    BdaeBuilder& b = writer.builder();
    const size_t start = b.size();
    b.u32(static_cast<uint32_t>(p.techniques.size()));
    Label techniques = BdaeBuilder::kNoLabel;
    if (!p.techniques.empty()) {
        techniques = b.newLabel();
        queueTechniques(b, pending, p.techniques, techniques, programmable);
    }
    b.rel32(techniques);
    b.u32(static_cast<uint32_t>(p.parameters.size()));
    Label parameters = BdaeBuilder::kNoLabel;
    if (!p.parameters.empty()) {
        parameters = b.newLabel();
        queueParameters(writer, pending, p.parameters, parameters, true);
    }
    b.rel32(parameters);
    // The technique map.
    const BdaeTechniqueMap& map = p.map;
    b.u32(static_cast<uint32_t>(map.levels.size()));
    b.rel32(queueEffectTexts(b, pending, map.levels));
    b.u32(static_cast<uint32_t>(map.targets.size()));
    b.rel32(queueEffectTexts(b, pending, map.targets));
    b.u32(map.targets.empty() ? 0u : 1u);
    Label rows = BdaeBuilder::kNoLabel;
    // The grid has a cell only when both lists have entries; otherwise the rel gets no target.
    if (!map.targets.empty() && !map.levels.empty()) {
        rows = b.newLabel();
        pending.push_back([&b, map, rows] {
            b.bind(rows);
            for (size_t level = 0; level < map.levels.size(); ++level) {
                for (size_t t = 0; t < map.targets.size(); ++t) {
                    const bool has = level < map.rows.size() && t < map.rows[level].size();
                    // A cell without a stored value falls back to its own target number. With 2
                    // levels, 3 targets and a single row {2, 0}, the bytes are 2, 0, 2 and then 0,
                    // 1, 2.
                    b.u8(has ? map.rows[level][t] : static_cast<uint8_t>(t));
                }
            }
        });
    }
    b.rel32(rows);
    writeModifiers(b, pending, p.modifiers);
    b.u8(p.techniqueFlag);
    // 73 bytes come before this (16 for the two tables, 24 for the map, 32 for the modifiers, 1
    // flag), so three zeros complete the 76. The second profile of an effect starts right behind
    // the first and depends on this size.
    b.zeros(start + 76 - b.size());
}

}  // namespace

uint32_t bdaeValueComponents(uint32_t type) {
    if (type <= kBdaeFloat4) {
        // Up to kBdaeFloat4 the types come in groups of four with one to four components, so the
        // remainder gives the number: type 6 is 6 % 4 + 1 = 3.
        return type % 4 + 1;
    }
    switch (type) {
        case kBdaeFloat2x2:
            return 4;
        case kBdaeFloat3x3:
            return 9;
        case kBdaeFloat4x4:
            return 16;
        case kBdaeColor:
        case kBdaeColorf:
            return 4;
        // One unit per element, not the number of fields in it; effectElementBytes holds the real
        // sizes of the matrix texture and the samplers.
        case kBdaeMatrixTexture:
        case kBdaeSampler1D:
        case kBdaeSampler2D:
        case kBdaeSampler3D:
        case kBdaeSamplerCube:
        case kBdaeSamplerRect:
        case kBdaeLight:
            return 1;
        default:
            return 0;
    }
}

uint32_t bdaeValueComponentBytes(uint32_t type) {
    // The range tests run from low to high, each relying on the earlier ones having returned.
    // Color and Colorf are named so that they need not lie inside the range of their size.
    if (type <= kBdaeChar4 || type == kBdaeColor) {
        return 1;
    }
    if (type <= kBdaeFloat4x4 || type == kBdaeColorf) {
        return 4;
    }
    if (type <= kBdaeLight) {
        return 8;
    }
    return 0;
}

std::array<uint32_t, 16> bdaeDefaultRenderState() {
    // No blending, depth test and writes on with "less or equal", back faces
    // culled, colour writes on; the float words are the defaults of depth
    // range, blend colour and line width.
    std::array<uint32_t, 16> s{};
    s[0] = 0xFF000101u;
    s[1] = 0xFFFF00FFu;
    s[2] = 0x001C0F00u;
    s[3] = 0x01C03007u;
    float one = 1.0f;
    uint32_t oneWord;
    // Copies the bit pattern of 1.0f, 0x3F800000; converting the value would store the integer 1.
    // Words this function does not set stay zero from the initialiser.
    std::memcpy(&oneWord, &one, 4);
    for (uint32_t i = 8; i <= 11; ++i) {
        s[i] = oneWord;
    }
    s[13] = oneWord;
    s[14] = oneWord;
    return s;
}

void writeImages(BdaeSceneWriter& writer, const std::vector<BdaeImage>& images) {
    BdaeBuilder& b = writer.builder();
    b.align(8);
    // Stays kNoLabel for an empty list, so the root table gets count 0 and no target.
    Label first = BdaeBuilder::kNoLabel;
    for (const BdaeImage& image : images) {
        // Comes before the record's first byte, so that the label marks its start; sampler values
        // ask for the same id through recordLabel.
        const Label label = writer.bindRecord(BdaeFamily::Image, image.id);
        if (first == BdaeBuilder::kNoLabel) {
            first = label;
        }
        b.stringPointer(image.id);
        b.zeros(8);
        b.stringPointer(image.fileName);
        b.zeros(8);
    }
    writer.setTable(kBdaeRootImages, static_cast<uint32_t>(images.size()), first);
}

void writeEffects(BdaeSceneWriter& writer, const std::vector<BdaeEffect>& effects) {
    BdaeBuilder& b = writer.builder();
    EffectWork pending;
    b.align(8);
    Label first = BdaeBuilder::kNoLabel;
    for (const BdaeEffect& effect : effects) {
        const size_t start = b.size();
        const Label label = writer.bindRecord(BdaeFamily::Effect, effect.id);
        if (first == BdaeBuilder::kNoLabel) {
            first = label;
        }
        b.stringPointer(effect.id);
        // An effect without a name gets its id in the name field.
        b.stringPointer(effect.name.empty() ? effect.id : effect.name);
        writeEffectProfile(writer, pending, effect.fixedFunction, false);
        writeEffectProfile(writer, pending, effect.programmable, true);
        b.zeros(start + kBdaeEffectSize - b.size());
    }
    writer.setTable(kBdaeRootEffects, static_cast<uint32_t>(effects.size()), first);
    // Has to wait until the loop is done: a job run earlier would put its data between two effect
    // records and break the table's stride.
    drainEffectWork(pending);
}

void writeMaterials(BdaeSceneWriter& writer, const std::vector<BdaeMaterial>& materials) {
    BdaeBuilder& b = writer.builder();
    EffectWork pending;
    b.align(8);
    Label first = BdaeBuilder::kNoLabel;
    for (const BdaeMaterial& m : materials) {
        const size_t start = b.size();
        const Label label = writer.bindRecord(BdaeFamily::Material, m.id);
        if (first == BdaeBuilder::kNoLabel) {
            first = label;
        }
        b.stringPointer(m.id);
        b.zeros(8);
        b.stringPointer(m.fileName);
        b.stringPointer(m.effect);
        b.i32(static_cast<int32_t>(m.parameters.size()));
        Label parameters = BdaeBuilder::kNoLabel;
        if (!m.parameters.empty()) {
            parameters = b.newLabel();
            queueParameters(writer, pending, m.parameters, parameters, false);
        }
        b.rel32(parameters);
        // The effect is stored as its index in this file's effect table (-1:
        // in the file the record's file name names); loading turns it into a
        // link.
        b.i32(m.effectIndex);
        b.zeros(12);
        b.u32(m.word);
        // 60 bytes are written before this fill, so kBdaeMaterialSize must be at least that.
        b.zeros(start + kBdaeMaterialSize - b.size());
    }
    writer.setTable(kBdaeRootMaterials, static_cast<uint32_t>(materials.size()), first);
    drainEffectWork(pending);
}

void writeMaterials(BdaeSceneWriter& writer, std::vector<BdaeMaterial> materials,
                    const std::vector<BdaeEffect>& effects) {
    // Works on the by-value copy, so the indices filled in here do not reach the caller's list.
    for (BdaeMaterial& m : materials) {
        // References of the form #id are resolved here; other materials keep the effectIndex they
        // came with.
        if (m.effect.empty() || m.effect[0] != '#') {
            continue;
        }
        // Drops an index set earlier, so an id that matches no effect is written as -1. With
        // effects wood and glass, #glass gives 1; among duplicate ids the first wins because of
        // the break.
        m.effectIndex = -1;
        for (size_t i = 0; i < effects.size(); ++i) {
            if (effects[i].id == m.effect.substr(1)) {
                m.effectIndex = static_cast<int32_t>(i);
                break;
            }
        }
    }
    // Two arguments select the overload above, which does the writing.
    writeMaterials(writer, materials);
}

}  // namespace kqtools
