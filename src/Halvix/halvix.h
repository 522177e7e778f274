#pragma once
/* C interface of the ActionScript compiler library.
 *
 * One compile run per process lives from Initialize to Uninitialize. Scripts and
 * class files are parsed with GetAST into the action and class tables; the symbol
 * functions check them, the byte-code functions generate AVM1 code. The parse,
 * symbol and byte-code functions return the number of errors (positive: failure),
 * 0 on success, or a negative count when there are only warnings; the errors of the
 * last call are in the error table until the next call.
 */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define HALVIX_API __attribute__((visibility("default")))

/* Script kinds of GetAST. */
enum {
  HALVIX_KIND_CLIP_EVENTS = 1,   /* onClipEvent()/on() handlers of a placed movie clip */
  HALVIX_KIND_FRAME = 2,         /* frame actions or a timeline's initialisation actions */
  HALVIX_KIND_BUTTON = 3,        /* on() handlers of a placed button */
  HALVIX_KIND_CLASS = 4          /* an ActionScript 2 class or interface file */
};

/* Table states. */
enum { HALVIX_STATE_NONE = 0, HALVIX_STATE_FAILED = 1, HALVIX_STATE_DONE = 2 };

/* Generated code: the library owns it until Uninitialize. Frame and class code is one
 * action list ending with the End action. Clip-event code is a sequence of records
 * {u32 event flags, u32 size (+1 with a key code), [key code byte], code}; button code
 * is a sequence of records {u16 size = code length + 2, u16 condition word, code}. */
typedef struct HalvixBuffer {
  const uint8_t* code;
  uint32_t length;
} HalvixBuffer;

typedef struct HalvixClassNode {
  const char* name;               /* dotted class name */
  const char* path;               /* class file, or null while unresolved */
  uint32_t reserved0[2];
  struct HalvixClassNode* next;
  uint32_t reserved1;
  int32_t parseState;             /* 0 not parsed yet, 1 failed, 2 parsed */
  int32_t bytecodeState;          /* 0 none, 2 generated */
  int32_t symbolState;            /* 2 once the symbol table is built: byte code may be generated */
  uint32_t reserved2[4];
  void* origin;                   /* the caller's origin of the parse; the caller owns it */
  uint32_t reserved3;
  HalvixBuffer* bytecode;
} HalvixClassNode;

typedef struct HalvixActionNode {
  int32_t parseState;             /* 2 parsed */
  int32_t bytecodeState;          /* 0 none, 2 generated */
  int32_t symbolState;            /* 2 once the symbol table is built */
  uint32_t reserved0[3];
  void* origin;                   /* the caller's origin of the script */
  uint32_t reserved1[3];
  HalvixBuffer* bytecode;
  uint32_t reserved2;
  struct HalvixActionNode* next;
} HalvixActionNode;

typedef struct HalvixErrorNode {
  uint32_t reserved0[2];
  const char* message;
  int32_t line;
  uint32_t reserved1[2];
  struct HalvixErrorNode* next;
} HalvixErrorNode;

/* First frame (0-based, over the whole movie) of the scene with the name, any case; -1 when none. */
typedef int (*HalvixSceneStartFrameByName)(const char* name);
/* First frame of the scene at the 0-based index; -1 when out of range. */
typedef int (*HalvixSceneStartFrameByIndex)(int index);
/* 0 with the source file of the dotted class name in outPath, -1 when not found. */
typedef int (*HalvixResolveClassFile)(const char* className, char* outPath, int outSize);
/* 0 with the full path of an #include in outPath, -1 when not found; includingFile may be null. */
typedef int (*HalvixResolveIncludeFile)(const char* path, const char* includingFile, char* outPath, int outSize);

/* Opens the compile run. options: bit 0 constant pools, bit 1 registers for locals;
 * languageVersion: kept, both languages are always accepted; checkLevel: 0 turns the type
 * checks off; playerVersion: the SWF version the code targets (up to 6: DefineFunction and no
 * try/throw, 7 and later: DefineFunction2; 4 also stores to this as to a variable of that name).
 * The program passes 3, 2, 2, 7. */
HALVIX_API void Initialize(int options, int languageVersion, int checkLevel, int playerVersion,
                           HalvixSceneStartFrameByName sceneByName, HalvixSceneStartFrameByIndex sceneByIndex,
                           void* reserved, HalvixResolveClassFile resolveClass,
                           HalvixResolveIncludeFile resolveInclude);
/* Ends the compile run and frees every table and buffer. */
HALVIX_API void Uninitialize(void);

/* Parses a script (kinds 1 to 3) into a new action node or a class file (kind 4) into the
 * class node of className; origin is kept in the node. */
HALVIX_API int GetAST(int kind, const char* path, const char* name, const char* className, void* origin,
                      int reserved);

HALVIX_API unsigned GetErrorTableSize(void);
HALVIX_API HalvixErrorNode* GetFirstErrorTableNode(void);

/* Adds a class to the class table (resolved through the class callback) unless it is there. */
HALVIX_API void AddClassToClassTable(const char* className);
HALVIX_API HalvixClassNode* GetFirstClassTableNode(void);
HALVIX_API HalvixActionNode* GetFirstActionTableNode(void);
HALVIX_API unsigned GetClassTableSize(void);
HALVIX_API unsigned GetActionTableSize(void);

HALVIX_API int GetClassSymbolTable(HalvixClassNode* node);
HALVIX_API int GetClassBytecode(HalvixClassNode* node);
HALVIX_API int GetActionSymbolTable(HalvixActionNode* node);
HALVIX_API int GetActionBytecode(HalvixActionNode* node);

#ifdef __cplusplus
}
#endif
