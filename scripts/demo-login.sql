-- The demo user logged in to HOSxP on this computer, holding the newest visit of
-- HN 000012345 open. @COMPUTER@ stands for the computer's name and is replaced
-- by the demo start before these rows go into the demo HOSxP database.
INSERT INTO onlineuser (kskloginname, servername, onlinestart, ipaddress, hosxp_version)
  VALUES ('demo', '@COMPUTER@', NOW(), '127.0.0.1', '3.66.11.2');
INSERT INTO vn_lock (vn, lock_computer, lock_date_time, lock_staff)
  VALUES ('691125091012', '@COMPUTER@', NOW(), 'demo');
