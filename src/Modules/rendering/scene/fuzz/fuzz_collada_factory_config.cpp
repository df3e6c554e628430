// The factory's configuration file from arbitrary bytes, then the define
// assembly every pass runs under the context it pushes: the defines text of
// any "Shader" group, any "Context" texts as compile options, the renderer
// name and the define reader over the whole text.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "creation_context.h"
#include "game_collada_factory.h"
#include "shader_compile_options.h"
#include "vertix/io/memory_read_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vertix::Ref<vertix::io::IReadFile> file(new vertix::io::CMemoryReadFile(
        data, static_cast<int64_t>(size), "ColladaFactory.xml", false));
    CGameColladaFactory::ResetConfigLoadedForTests();
    {
        CGameColladaFactory factory(nullptr);
        factory.LoadConfig(file.get());
        const CParamBlock& context = CParamBlockStack::Top();
        const std::string text = AssembleShaderDefines(context, nullptr, "Fuzz.bdae", "effect");
        std::map<std::string, std::string> defines = {{"EFFECT", "1"}};
        AddDefinesToMap(text, defines);
        MaterialRendererNameWithOptions("effect",
                                        context.GetString(FixedString128("ShaderCompileOptions")));
        CParamBlockStack::Pop();
    }
    return 0;
}
