export { createFailover, getFailoverCandidates, getFailoverPrimary } from './failover.js';
