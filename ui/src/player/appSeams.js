// The player core and the failover primary take their places in the app root.
import { provideAppSeams } from '../app/seams.js';
import { getFailoverPrimary } from '../failover/index.js';
import { usePlayerCore } from './usePlayerCore.js';

provideAppSeams({ usePlayerCore, getFailoverPrimary });
