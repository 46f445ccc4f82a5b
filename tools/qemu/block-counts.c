/*
 * A TCG plugin for qemu's user-mode emulator: how often each translated
 * block ran. At exit it writes one line per block that ran,
 *   ADDRESS INSTRUCTIONS EXECUTIONS SYMBOL
 * (address in hex, SYMBOL "-" where the emulator knows none: it knows the
 * main program's and the loader's symbol tables, not those of shared
 * libraries), to the file given as out=FILE. Counting is inline (no helper
 * call per block), so the count of a block that a fault or a system call
 * leaves early still includes its remaining instructions: a few per system
 * call. Built by tools/arm64-instructions.sh against qemu-plugin.h of the
 * qemu source package that matches the installed emulator.
 */
#include <glib.h>
#include <inttypes.h>
#include <stdio.h>
#include <string.h>

#include <qemu-plugin.h>

QEMU_PLUGIN_EXPORT int qemu_plugin_version = QEMU_PLUGIN_VERSION;

typedef struct {
    uint64_t address;
    uint64_t instructions;
    uint64_t executions;
    const char* symbol;
} Block;

/* Keyed by address and length: a block translated again (after its page was
 * flushed, or cut shorter) counts into the entry of the same shape. */
static GHashTable* blocks;
static GMutex lock;
static char* out_path;

static void on_translate(qemu_plugin_id_t id, struct qemu_plugin_tb* tb) {
    (void)id;
    const uint64_t address = qemu_plugin_tb_vaddr(tb);
    const uint64_t instructions = qemu_plugin_tb_n_insns(tb);
    const uint64_t key = (address << 10) ^ instructions;

    g_mutex_lock(&lock);
    Block* block = g_hash_table_lookup(blocks, &key);
    if (block == NULL) {
        uint64_t* stored_key = g_new(uint64_t, 1);
        *stored_key = key;
        block = g_new0(Block, 1);
        block->address = address;
        block->instructions = instructions;
        block->symbol = qemu_plugin_insn_symbol(qemu_plugin_tb_get_insn(tb, 0));
        g_hash_table_insert(blocks, stored_key, block);
    }
    g_mutex_unlock(&lock);
    qemu_plugin_register_vcpu_tb_exec_inline(tb, QEMU_PLUGIN_INLINE_ADD_U64, &block->executions, 1);
}

static void write_counts(qemu_plugin_id_t id, void* unused) {
    (void)id;
    (void)unused;
    FILE* out = fopen(out_path, "w");
    if (out == NULL) {
        fprintf(stderr, "block-counts: cannot write %s\n", out_path);
        return;
    }
    GHashTableIter it;
    gpointer key, value;
    g_hash_table_iter_init(&it, blocks);
    while (g_hash_table_iter_next(&it, &key, &value)) {
        const Block* block = value;
        if (block->executions != 0) {
            fprintf(out, "%" PRIx64 " %" PRIu64 " %" PRIu64 " %s\n", block->address,
                    block->instructions, block->executions,
                    block->symbol != NULL && block->symbol[0] != '\0' ? block->symbol : "-");
        }
    }
    fclose(out);
}

QEMU_PLUGIN_EXPORT int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t* info, int argc,
                                           char** argv) {
    (void)info;
    for (int i = 0; i < argc; i++) {
        if (strncmp(argv[i], "out=", 4) == 0) {
            out_path = g_strdup(argv[i] + 4);
        } else {
            fprintf(stderr, "block-counts: unknown option %s (takes out=FILE)\n", argv[i]);
            return -1;
        }
    }
    if (out_path == NULL) {
        fprintf(stderr, "block-counts: needs out=FILE\n");
        return -1;
    }
    blocks = g_hash_table_new(g_int64_hash, g_int64_equal);
    qemu_plugin_register_vcpu_tb_trans_cb(id, on_translate);
    qemu_plugin_register_atexit_cb(id, write_counts, NULL);
    return 0;
}
