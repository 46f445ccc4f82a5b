/*
 * Gives pixel uploads or readbacks a known memory layout for the length of a scope, then undoes
 * it. Constructor and destructor walk one table, so an index into saved_ means the same parameter
 * in both. The direction picks the unpack or pack half of the state, and the other half stays
 * untouched. The same context has to be current at both ends.
 */
#include "fx/gl/pixel_transfer.h"

#include "fx/gl/gl.h"

#include <iterator>

namespace fx {
namespace {

// Names and the values a tightly packed transfer needs, in one order.
struct StoreValue {
    GLenum unpack;
    GLenum pack;
    // With an alignment of 4, a GL_R8 row of 5 texels would be read as 8 bytes; with 1 it is 5.
    GLint tight;
};

constexpr StoreValue kStoreValues[] = {
    {GL_UNPACK_ROW_LENGTH, GL_PACK_ROW_LENGTH, 0},
    {GL_UNPACK_SKIP_PIXELS, GL_PACK_SKIP_PIXELS, 0},
    {GL_UNPACK_SKIP_ROWS, GL_PACK_SKIP_ROWS, 0},
    {GL_UNPACK_IMAGE_HEIGHT, GL_PACK_IMAGE_HEIGHT, 0},
    {GL_UNPACK_SKIP_IMAGES, GL_PACK_SKIP_IMAGES, 0},
    // Single-channel rows of any width are tightly packed.
    {GL_UNPACK_ALIGNMENT, GL_PACK_ALIGNMENT, 1},
    // Harmless for bytes, not for wider components.
    {GL_UNPACK_SWAP_BYTES, GL_PACK_SWAP_BYTES, GL_FALSE},
    {GL_UNPACK_LSB_FIRST, GL_PACK_LSB_FIRST, GL_FALSE},
};

GLenum nameOf(const StoreValue& value, PixelTransferScope::Direction direction) {
    return direction == PixelTransferScope::Direction::Unpack ? value.unpack : value.pack;
}

GLenum bufferTarget(PixelTransferScope::Direction direction) {
    return direction == PixelTransferScope::Direction::Unpack ? GL_PIXEL_UNPACK_BUFFER
                                                              : GL_PIXEL_PACK_BUFFER;
}

GLenum bufferBinding(PixelTransferScope::Direction direction) {
    return direction == PixelTransferScope::Direction::Unpack ? GL_PIXEL_UNPACK_BUFFER_BINDING
                                                              : GL_PIXEL_PACK_BUFFER_BINDING;
}

} // namespace

// The loops index the table and saved_ up to kValues, so a new row must raise that constant too.
static_assert(std::size(kStoreValues) == PixelTransferScope::kValues);

PixelTransferScope::PixelTransferScope(Direction direction, std::uint32_t buffer)
    : direction_(direction) {
    for (int i = 0; i < kValues; ++i) {
        const GLenum name = nameOf(kStoreValues[i], direction);
        glGetIntegerv(name, &saved_[i]);
        glPixelStorei(name, kStoreValues[i].tight);
    }
    glGetIntegerv(bufferBinding(direction), &savedBuffer_);
    // Binding 0 matters as well: while a buffer is bound, GL takes the data pointer as an offset
    // into it.
    glBindBuffer(bufferTarget(direction), buffer);
}

PixelTransferScope::~PixelTransferScope() {
    for (int i = 0; i < kValues; ++i) {
        glPixelStorei(nameOf(kStoreValues[i], direction_), saved_[i]);
    }
    glBindBuffer(bufferTarget(direction_), static_cast<GLuint>(savedBuffer_));
}

} // namespace fx
