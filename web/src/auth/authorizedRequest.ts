import { request, type RequestResult } from '../shared/request';
import { currentIdToken } from './identity';

/** The request wrapper with "Authorization: Bearer {token}" when a current ID token exists. */
export async function authorizedRequest(url: string, init: RequestInit = {}): Promise<RequestResult> {
  const token = await currentIdToken();
  if (!token) return request(url, init);
  const headers = new Headers(init.headers);
  headers.set('Authorization', `Bearer ${token}`);
  return request(url, { ...init, headers });
}
