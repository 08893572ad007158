// What the Nuvio page reads of the Nuvio client and its provider scripts
// (the stores, the script runner, the PIN dialog and the Settings view), in
// one place for the app root to hand in.
import { NUVIO_NO_SERVICES } from '../nuvio/index.js';

export const NUVIO_SERVICES = NUVIO_NO_SERVICES;
