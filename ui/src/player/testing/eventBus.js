// Native notices for hook tests: `listen` as the shell offers it, `emit` to send one.
export function eventBus() {
  const listeners = new Map();
  return {
    listen: async (name, callback) => {
      const set = listeners.get(name) ?? new Set();
      listeners.set(name, set);
      set.add(callback);
      return async () => set.delete(callback);
    },
    emit: (name, payload) => {
      for (const callback of listeners.get(name) ?? []) callback({ event: name, payload });
    },
    count: (name) => listeners.get(name)?.size ?? 0,
  };
}
