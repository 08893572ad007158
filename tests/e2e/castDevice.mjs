// A fake Cast receiver announced over a private Avahi daemon
// (tests/support/private-mdns), for end-to-end tests of casting:
//   const cast = await startAnnouncedDevice(binary, 'Kemra Test TV');
//   cast.env        the environment that puts kemra on the daemon's system bus
//   cast.port       the device's port on 127.0.0.1
//   cast.messages() the Cast messages the device received, in order
//   await cast.stop()
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { waitFor } from './harness.mjs';
import { start, stopTree } from './processes.mjs';

const privateMdns = join(dirname(fileURLToPath(import.meta.url)), '..', 'support', 'private-mdns');

export async function startAnnouncedDevice(binary, friendlyName) {
  const fakeDevice = join(dirname(binary), 'tests', 'fakes', 'fake_cast_device');
  const mdnsOutput = [];
  const mdns = start(privateMdns, [], process.env, mdnsOutput);
  let device = null;
  const stop = async () => {
    if (device) await stopTree(device);
    await stopTree(mdns);
  };
  try {
    const bus = await waitFor(() => /DBUS_SYSTEM_BUS_ADDRESS=(\S+)/.exec(mdnsOutput.join(''))?.[1],
      { timeoutMs: 30_000, what: 'the private mDNS daemon' });
    const env = { DBUS_SYSTEM_BUS_ADDRESS: bus };
    const deviceOutput = [];
    device = start(fakeDevice, ['--announce', friendlyName], { ...process.env, ...env }, deviceOutput);
    const port = Number(await waitFor(() => /\{"port":(\d+)\}/.exec(deviceOutput.join(''))?.[1],
      { what: `the fake device announced (${deviceOutput.join('')})` }));
    // The device prints each message it receives as one JSON object a line, after its {"port":N}.
    const messages = () => deviceOutput.join('').split('\n').filter((line) => line.startsWith('{"'))
      .map((line) => JSON.parse(line)).filter((message) => message.namespace);
    return { env, port, messages, stop };
  } catch (error) {
    await stop();
    throw error;
  }
}
