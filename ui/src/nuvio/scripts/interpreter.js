// The interpreter a run's sandbox lives in: QuickJS in a WebAssembly memory of
// its own whose growth stops at the run's heap bound. QuickJS's own limit
// refuses any one allocation above it, but cannot sum up many smaller ones
// (its build cannot tell an allocation's size); the memory's maximum can.
import { newQuickJSWASMModuleFromVariant, newVariant } from 'quickjs-emscripten-core';
import variant from '@jitl/quickjs-wasmfile-release-sync';
import { RUN_LIMITS } from './sandbox.js';

const PAGE_BYTES = 64 * 1024;
// What the interpreter's code asks for at its start (its data, stack and first heap).
const INITIAL_PAGES = 256;

/** A fresh interpreter, from `wasmModule` (compiled before) when given. */
export function loadInterpreter({ wasmModule, heapBytes = RUN_LIMITS.heapBytes } = {}) {
  const maximum = Math.max(INITIAL_PAGES, Math.ceil(heapBytes / PAGE_BYTES));
  const wasmMemory = new WebAssembly.Memory({ initial: INITIAL_PAGES, maximum });
  return newQuickJSWASMModuleFromVariant(newVariant(variant, { wasmMemory, ...(wasmModule ? { wasmModule } : {}) }));
}
