// The controllers the settings screen lists: the web view's pads, then the
// native listeners' pads it does not already show.
import { useEffect, useState } from 'react';
import { invoke } from '../../shell/core.js';
import { normalizeDeviceName } from '../pipeline.js';

export const DEVICE_POLL_MS = 1500;

function browserPads() {
  if (typeof navigator.getGamepads !== 'function') return [];
  try {
    return [...navigator.getGamepads()].flatMap((pad, index) => (pad && pad.connected !== false
      ? [{ id: index, name: pad.id || `Gamepad ${index + 1}`, is_connected: true, uuid: pad.id }] : []));
  } catch {
    return [];
  }
}

/** `listed` followed by each native pad whose name, id and normalised name all differ from the listed ones. */
export function mergeDevices(listed, native) {
  const out = [...listed];
  for (const pad of Array.isArray(native) ? native : []) {
    if (!pad) continue;
    const clash = out.some((known) => known.name === pad.name || known.id === pad.id
      || normalizeDeviceName(known.name) === normalizeDeviceName(pad.name));
    if (!clash) out.push(pad);
  }
  return out;
}

export async function readDevices(call = invoke) {
  const listed = browserPads();
  try {
    return mergeDevices(listed, await call('get_connected_gamepads'));
  } catch {
    return listed;
  }
}

/** The connected controllers, read at once and every 1.5 s while mounted. */
export function useConnectedDevices() {
  const [devices, setDevices] = useState([]);
  useEffect(() => {
    let active = true;
    let shown = '[]';
    const refresh = () => readDevices().then((next) => {
      const text = JSON.stringify(next);
      if (!active || text === shown) return;
      shown = text;
      setDevices(next);
    });
    refresh();
    const timer = setInterval(refresh, DEVICE_POLL_MS);
    return () => {
      active = false;
      clearInterval(timer);
    };
  }, []);
  return devices;
}
