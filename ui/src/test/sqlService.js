import { setInvokeImplementation } from '../shell/core.js';

/** Answers the page's SQL service (and event subscriptions) from one connection to a sql.js file. */
export function installSqlService(file) {
  const connection = file.connect();
  setInvokeImplementation(async (cmd, args) => {
    if (cmd === 'plugin:sql|load') return args.db;
    if (cmd === 'plugin:sql|select') return connection.select(args.query, args.values);
    if (cmd === 'plugin:sql|execute') return connection.execute(args.query, args.values);
    if (cmd === 'plugin:event|listen') return 1;
    return null;
  });
}
