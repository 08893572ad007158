import { setInvokeImplementation } from '../shell/core.js';

const clone = (value) => (value === undefined ? undefined : JSON.parse(JSON.stringify(value)));

/**
 * A stand-in for the native side in unit tests: an in-memory store service (what
 * is "on disk" changes only on save), a credential vault, and any commands a
 * test adds. Unknown commands fail with the dispatcher's text. Arguments and
 * answers pass through JSON, as they do over the real bridge.
 */
export function installFakeShell({ files = {}, vault = {}, vaultAvailable = true, commands = {} } = {}) {
  const memory = new Map(Object.entries(files).map(([path, content]) => [path, clone(content)]));
  const disk = new Map(Object.entries(files).map(([path, content]) => [path, clone(content)]));
  const vaultEntries = new Map(Object.entries(vault));
  const calls = [];
  const shell = {
    calls,
    vault: vaultEntries,
    vaultAvailable,
    /** The file's content as last saved. */
    disk: (path = '.settings.dat') => clone(disk.get(path)),
    commands: { ...commands },
    callsOf: (cmd) => calls.filter((call) => call.cmd === cmd).map((call) => call.args),
  };
  const vaultUsable = () => {
    if (!shell.vaultAvailable) throw 'Secret Service not available';
  };
  const builtIn = {
    'plugin:store|load': ({ path }) => {
      if (!memory.has(path)) memory.set(path, {});
      return null;
    },
    'plugin:store|get': ({ path, key }) => {
      const content = memory.get(path) ?? {};
      return Object.hasOwn(content, key) ? { exists: true, value: content[key] } : { exists: false, value: null };
    },
    'plugin:store|set': ({ path, key, value }) => {
      memory.get(path)[key] = value;
      return null;
    },
    'plugin:store|save': ({ path }) => {
      disk.set(path, clone(memory.get(path)));
      return null;
    },
    'plugin:credentials|available': () => ({
      available: shell.vaultAvailable,
      state: shell.vaultAvailable ? 'available' : 'no-service',
    }),
    'plugin:credentials|get': ({ key }) => {
      vaultUsable();
      return vaultEntries.get(key) ?? null;
    },
    'plugin:credentials|set': ({ key, value }) => {
      vaultUsable();
      vaultEntries.set(key, value);
      return null;
    },
    'plugin:credentials|delete': ({ key }) => {
      vaultUsable();
      vaultEntries.delete(key);
      return null;
    },
    'plugin:log|log': () => null,
    'plugin:event|listen': () => 1,
    'plugin:event|unlisten': () => null,
  };
  setInvokeImplementation(async (cmd, args = {}) => {
    const copy = clone(args);
    calls.push({ cmd, args: copy });
    const handler = shell.commands[cmd] ?? builtIn[cmd];
    if (!handler) throw `Command ${cmd} not found`;
    return clone(await handler(copy));
  });
  return shell;
}
