import { setInvokeImplementation } from '../shell/core.js';

/**
 * Answers the page's SQL service (and event subscriptions) from one connection to a sql.js file.
 * `commands`, when given, gets every command the page sends, with its arguments, in order.
 */
export function installSqlService(file, commands = null) {
  const connection = file.connect();
  setInvokeImplementation(async (cmd, args) => {
    commands?.push({ cmd, args });
    if (cmd === 'plugin:sql|load') return args.db;
    if (cmd === 'plugin:sql|select') return connection.select(args.query, args.values);
    if (cmd === 'plugin:sql|execute') return connection.execute(args.query, args.values);
    if (cmd === 'plugin:event|listen') return 1;
    return null;
  });
}
