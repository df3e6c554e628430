// A render handler that draws nothing and writes down every drawing call the
// deferred lists make, one line per call, so that tests can count batches
// and check the order and the state each draw was given.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "ui/render/render_handler.h"

namespace swf::test {

class RecordingRenderHandler : public RenderHandler {
public:
    struct Draw {
        DrawPrimitive primitive;
        std::vector<float> coords;  // copied: the caller's array may be gone
        Matrix matrix;
        int32_t blendMode = 0;
        uint32_t fillColor = 0;
        BitmapInfo* fillBitmap = nullptr;
        float lineWidth = 0;
    };

    std::vector<std::string> calls;
    std::vector<Draw> draws;
    int32_t flushes = 0;

    void beginDisplay(uint32_t, int32_t, int32_t, int32_t, int32_t, float, float, float,
                      float) override {
        calls.push_back("beginDisplay");
    }
    void endDisplay() override { calls.push_back("endDisplay"); }
    void bindRenderTarget(BitmapInfo* b) override {
        calls.push_back(b != nullptr ? "bindRenderTarget" : "bindRenderTarget(null)");
    }
    void setBlendMode(int32_t mode) override { blendMode_ = mode; }
    void setMatrix(const Matrix& m) override { matrix_ = m; }
    void setColorTransform(const ColorTransform&) override {}
    void setFillColor(int32_t, uint32_t color) override {
        fillColor_ = color;
        fillBitmap_ = nullptr;
    }
    void setFillBitmap(int32_t, BitmapInfo* b, const Matrix&, int32_t) override { fillBitmap_ = b; }
    void setLineColor(uint32_t color) override { fillColor_ = color; }
    void setLineWidth(float w) override { lineWidth_ = w; }
    void drawPrimitive(const DrawPrimitive& p) override {
        Draw d;
        d.primitive = p;
        if (p.coords != nullptr) {
            d.coords.assign(p.coords, p.coords + 2 * p.vertexCount);
        }
        d.matrix = matrix_;
        d.blendMode = blendMode_;
        d.fillColor = fillColor_;
        d.fillBitmap = fillBitmap_;
        d.lineWidth = lineWidth_;
        draws.push_back(d);
        char line[64];
        std::snprintf(line, sizeof(line), "draw kind %d color %08x", p.kind, fillColor_);
        calls.push_back(line);
    }
    void startMaskWrite() override { calls.push_back("startMaskWrite"); }
    void startMaskTest() override { calls.push_back("startMaskTest"); }
    void stopMask() override { calls.push_back("stopMask"); }
    void flush() override {
        ++flushes;
        calls.push_back("flush");
    }

private:
    Matrix matrix_;
    int32_t blendMode_ = 0;
    uint32_t fillColor_ = 0;
    BitmapInfo* fillBitmap_ = nullptr;
    float lineWidth_ = 0;
};

}  // namespace swf::test
