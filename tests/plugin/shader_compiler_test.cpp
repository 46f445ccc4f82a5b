// Covers: fx/shaders/shaders.cpp, fx/gl/source.cpp, effects/mosaic/mosaic_glsl.cpp,
//   fx/subject/subject_passes.cpp.
// Every shader the plugin compiles, as the driver received it, checked by the
// reference GLSL compiler as "#version 410 core". Mesa accepts some sources
// that the GLSL 4.10 language, and Apple's stricter compiler, refuse; this
// catches them on a machine without a Mac.
#include "host/plugin_instance.h"
#include "png_test_files.h"
#include "suite_module.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#if defined(_WIN32)
#define popen _popen
#define pclose _pclose
#endif

namespace {

struct ShaderSource {
    GLuint program = 0;
    GLenum stage = 0;
    std::string text;
};

std::set<GLuint> livePrograms() {
    std::set<GLuint> programs;
    // Program and shader names share one small namespace counted from 1.
    for (GLuint name = 1; name < 4096; ++name) {
        if (glIsProgram(name) == GL_TRUE) {
            programs.insert(name);
        }
    }
    return programs;
}

// The sources of the shaders still attached to a program (the plugin deletes
// its shaders after linking, which keeps them until the program goes).
std::vector<ShaderSource> attachedSources(GLuint program) {
    std::array<GLuint, 8> shaders{};
    GLsizei count = 0;
    glGetAttachedShaders(program, static_cast<GLsizei>(shaders.size()), &count, shaders.data());
    std::vector<ShaderSource> sources;
    for (GLsizei i = 0; i < count; ++i) {
        GLint type = 0;
        GLint length = 0;
        glGetShaderiv(shaders[i], GL_SHADER_TYPE, &type);
        glGetShaderiv(shaders[i], GL_SHADER_SOURCE_LENGTH, &length);
        std::string text(static_cast<std::size_t>(length), '\0');
        glGetShaderSource(shaders[i], length, nullptr, text.data());
        text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
        sources.push_back({program, static_cast<GLenum>(type), text});
    }
    return sources;
}

struct Verdict {
    bool accepted = false;
    std::string output;
};

// Runs the reference compiler on one stage's source; the file's extension names the stage.
Verdict referenceCompile(const std::string& directory, const std::string& name, GLenum stage,
                         const std::string& text) {
    const std::string path =
        directory + "/" + name + (stage == GL_VERTEX_SHADER ? ".vert" : ".frag");
    std::ofstream(path, std::ios::binary) << text;
    const std::string command =
        std::string("\"") + QUILLO_GLSLANG_VALIDATOR + "\" \"" + path + "\" 2>&1";
    Verdict verdict;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        verdict.output = "could not run " + command;
        return verdict;
    }
    std::array<char, 512> chunk{};
    while (std::fgets(chunk.data(), static_cast<int>(chunk.size()), pipe) != nullptr) {
        verdict.output += chunk.data();
    }
    verdict.accepted = pclose(pipe) == 0;
    return verdict;
}

class ShaderCompilerTest : public testing::Test {
protected:
    static void SetUpTestSuite() { suite.load(QUILLO_MODULE_PATH); }
    static void TearDownTestSuite() { suite.unload(); }
    void SetUp() override {
        ASSERT_TRUE(suite.module) << suite.error;
        directory = host::testing::makeTempDir("quillo-shaders");
    }
    void TearDown() override { host::testing::removeTempDir(directory); }

    static testsupport::SuiteModule suite;
    std::string directory;
};

testsupport::SuiteModule ShaderCompilerTest::suite;

TEST_F(ShaderCompilerTest, EveryShaderOfAnInstancePassesTheReferenceCompiler) {
    const std::set<GLuint> before = livePrograms();
    std::string error;
    auto instance = host::Instance::create(*suite.module, 64, 36, error);
    ASSERT_NE(instance, nullptr) << error;

    std::vector<ShaderSource> sources;
    for (GLuint program : livePrograms()) {
        if (before.count(program) == 0) {
            for (ShaderSource& source : attachedSources(program)) {
                sources.push_back(std::move(source));
            }
        }
    }
    // The copy pass, the look and the three analysis passes, two stages each.
    ASSERT_GE(sources.size(), 10u) << "the instance's programs were not all found";

    int index = 0;
    for (const ShaderSource& source : sources) {
        ASSERT_EQ(source.text.rfind("#version 410 core", 0), 0u) << source.text.substr(0, 80);
        const std::string name =
            "program" + std::to_string(source.program) + "-" + std::to_string(index++);
        const Verdict verdict = referenceCompile(directory, name, source.stage, source.text);
        EXPECT_TRUE(verdict.accepted) << name << ":\n" << verdict.output;
    }
    EXPECT_EQ(instance->release(), ffgl::kSuccess);
}

bool mesaCompiles(const std::string& text) {
    const GLuint shader = glCreateShader(GL_FRAGMENT_SHADER);
    const char* source = text.c_str();
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint status = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    glDeleteShader(shader);
    return status == GL_TRUE;
}

// Why the check above is worth having: a source that the driver here compiles
// and GLSL 4.10 forbids (Mesa is strict about most such slips, not
// all); the reference compiler refuses it and says why.
TEST_F(ShaderCompilerTest, TheReferenceCompilerRefusesWhatMesaLetsThrough) {
    struct Case {
        const char* name;
        const char* body;
        const char* reason;
    };
    const Case cases[] = {
        {"semicolon-after-function", "out vec4 c;\nvoid main() { c = vec4( 1.0 ); };\n",
         "'extraneous semicolon' : not supported for this version"},
    };
    for (const Case& c : cases) {
        const std::string text = std::string("#version 410 core\n") + c.body;
        EXPECT_TRUE(mesaCompiles(text)) << c.name << ": the driver refuses it too";
        const Verdict verdict = referenceCompile(directory, c.name, GL_FRAGMENT_SHADER, text);
        EXPECT_FALSE(verdict.accepted) << c.name;
        EXPECT_NE(verdict.output.find(c.reason), std::string::npos) << c.name << verdict.output;
    }
    const Verdict fine = referenceCompile(directory, "plain", GL_FRAGMENT_SHADER,
                                          "#version 410 core\nout vec4 c;\n"
                                          "void main() { c = vec4( 1.0 ); }\n");
    EXPECT_TRUE(fine.accepted) << fine.output;
}

} // namespace
