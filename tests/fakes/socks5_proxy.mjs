// Starts the loopback SOCKS5 proxy fake (tests/fakes/fake_socks5_proxy_main.cpp,
// built as build/tests/fakes/kemra_fake_socks5_proxy) for end-to-end tests:
//
//   const proxy = await startFakeSocks5Proxy({ binary: process.env.KEMRA_BINARY, user, password });
//   proxy.server      "127.0.0.1:<port>", the value for socks5ProxyServer
//   proxy.echoEndpoints  { proxy_echo } and proxy.echoEnv { KEMRA_TEST_PROXY_ECHO_CA }, the
//                        endpoints and env of startKemra for the connection test
//   proxy.records     every connection the proxy saw: { user, authenticated, host, port }
//   proxy.hostUrl(name, port, path)   an http URL by a name only the proxy resolves
//   await proxy.close()
//
// The proxy maps every host name to 127.0.0.1, so a loopback server reached by
// such a name proves the request went through the proxy. The echo service
// answers {"ip":"203.0.113.7"} over TLS.
import { spawn } from 'node:child_process';
import { dirname, join } from 'node:path';
import { createInterface } from 'node:readline';

// The end-to-end tests share one keyring, where the program keeps the proxy
// password it was given: every test uses the same credentials, so one test's
// stored password cannot lock another out.
export const PROXY_CREDENTIALS = Object.freeze({ user: 'kemra', password: 'p@ss:w/rd#1' });

export async function startFakeSocks5Proxy({ binary, user = PROXY_CREDENTIALS.user, password = PROXY_CREDENTIALS.password }) {
  const executable = join(dirname(binary), 'tests', 'fakes', 'kemra_fake_socks5_proxy');
  const child = spawn(executable, ['--user', user, '--password', password], { stdio: ['pipe', 'pipe', 'inherit'] });
  const records = [];
  const lines = createInterface({ input: child.stdout });
  const ready = new Promise((resolve, reject) => {
    child.once('error', reject);
    child.once('exit', (code) => reject(new Error(`the fake proxy ended early (${code})`)));
    lines.on('line', (line) => {
      const message = JSON.parse(line);
      if ('proxy' in message) resolve(message);
      else records.push(message);
    });
  });
  const exited = new Promise((resolve) => child.on('exit', resolve));
  const info = await ready;
  return {
    server: info.proxy,
    echoEndpoints: { proxy_echo: info.echoUrl },
    echoEnv: { KEMRA_TEST_PROXY_ECHO_CA: info.caFile },
    records,
    hostUrl: (name, port, path) => `http://${name}:${port}${path}`,
    close: async () => {
      child.stdin.end();
      await exited;
    },
  };
}
