// The stream probe feature's door: the probe client and the manager view.
export {
  quickProbeRunning, checkProbeFfmpegStatus, probeSingleStream, pauseChannelProbe, resumeChannelProbe,
  cancelChannelProbe, runChannelProbe, saveProbeMetadata, probeChannelFromMenu, quickProbeChannel,
} from './defaultClient.js';
export { createProbeClient } from './client.js';
export { computeProbeHealth, formatProbeSummary } from './health.js';
export { DEFAULT_PROBE_USER_AGENT } from './liveUrl.js';
export { default as ChannelProbeManager } from './manager/ChannelProbeManager.jsx';
