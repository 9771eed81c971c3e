-- Demo hospital's scanned-document database, loaded after tests/fixtures/scan.sql
-- (client character set utf8mb4).
--
-- Document lists only: the scans themselves (the detail tables named by tbl) are
-- filled separately; a document whose scan is missing shows the "no scan" page.
-- Group codes of the document-type sheets: EKG, LAB (outside laboratory), REF
-- (referral), ULT (ultrasound), PAT (pathology).
-- Confidential documents (ishiden '1') ask for the OPD password "1234"; the IPD
-- password table is empty, so confidential IPD documents (type 999) take the
-- program's default password, "pelunor".

INSERT INTO tb_opd_doctype (doctype_id, DocTypeName, doctype, sort_order) VALUES
  (1, 'ผลตรวจคลื่นไฟฟ้าหัวใจ (EKG)', 'EKG', 2),
  (2, 'ผลตรวจทางห้องปฏิบัติการจากภายนอก', 'LAB', 3),
  (3, 'ใบส่งตัว / ใบตอบกลับ (Refer)', 'REF', 4),
  (4, 'ผลอัลตราซาวด์ (Ultrasound)', 'ULT', 5),
  (5, 'ผลตรวจพยาธิวิทยา (Pathology)', 'PAT', 6),
  (6, 'เวชระเบียนผู้ป่วยนอก (OPD Card)', NULL, 1),
  (7, 'ใบรับรองแพทย์', '', 7),
  (8, 'ใบยินยอมรับการรักษา', '', 8),
  (9, 'ผลตรวจสมรรถภาพปอด (Spirometry)', 'LAB', 9),
  (10, 'สมุดฝากครรภ์', NULL, 10);
-- doctor is the licence number of the visit's doctor; admit '1' for visits that led to an admission
INSERT INTO tb_opd (hn, vn, dater, doctype_id, doctor, tbl, ishiden, page_count, scan_user, scan_datetime, admit) VALUES
  ('000012345', '630115084210', '2563-01-15', 6, '12345', 'tb_opd_detail', '0', 1, 'scan1', '2020-01-15 16:30:00', '0'),
  ('000012345', '630610090533', '0000-00-00', 6, '12345', 'tb_opd_detail', '0', 1, 'scan1', '2020-06-10 16:30:00', '0'),
  ('000012345', '641020083512', '2021-10-20', 6, '12345', 'tb_opd_detail', '0', 1, 'scan1', '2021-10-20 16:30:00', '0'),
  ('000012345', '650914084819', '2022-09-14', 2, '12345', 'tb_opd_detail', '0', 2, 'scan1', '2022-09-14 16:30:00', '0'),
  ('000012345', '650914084819', '2022-09-14', 6, '12345', 'tb_opd_detail', '0', 1, 'scan1', '2022-09-14 16:30:00', '0'),
  ('000012345', '660814021450', '2023-08-14', 1, '34567', 'tb_opd_detail', '0', 1, 'scan1', '2023-08-14 16:30:00', '1'),
  ('000012345', '660814021450', '2023-08-14', 3, '34567', 'tb_opd_detail', '0', 2, 'scan1', '2023-08-14 16:30:00', '1'),
  ('000012345', '660814021450', '2023-08-14', 8, '34567', 'tb_opd_detail', '0', 1, 'scan1', '2023-08-14 16:30:00', '1'),
  ('000012345', '680120194522', '2025-01-20', 3, '23456', 'tb_opd_detail_2', '0', 1, 'scan1', '2025-01-20 16:30:00', '1'),
  ('000012345', '690617084458', '2026-06-17', 1, '12345', 'tb_opd_detail_2', '0', 1, 'scan1', '2026-06-17 16:30:00', '0'),
  ('000012345', '690617084458', '2026-06-17', 6, '12345', 'tb_opd_detail_2', '0', 1, 'scan1', '2026-06-17 16:30:00', '0'),
  ('000012345', '691125091012', '2026-11-25', 6, '12345', 'tb_opd_detail_2', '0', 1, 'scan1', '2026-11-25 16:30:00', '0'),
  ('000012345', '691125091012', '2026-11-25', 3, '12345', 'tb_opd_detail_2', '0', 1, 'scan1', '2026-11-25 16:30:00', '0'),
  ('000004521', '660510083015', '2023-05-10', 6, '23456', 'tb_opd_detail', '0', 1, 'scan1', '2023-05-10 16:30:00', '0'),
  ('000004521', '670203142040', '2024-02-03', 1, '23456', 'tb_opd_detail_2', '0', 1, 'scan1', '2024-02-03 16:30:00', '1'),
  ('000004521', '670203142040', '2024-02-03', 2, '23456', 'tb_opd_detail_2', '0', 3, 'scan1', '2024-02-03 16:30:00', '1'),
  ('000004521', '691007090544', '2026-10-07', 3, '23456', 'tb_opd_detail_2', '0', 1, 'scan1', '2026-10-07 16:30:00', '0'),
  ('000020871', '690309092010', '2026-03-09', 4, '45678', 'tb_opd_detail_2', '0', 1, 'scan1', '2026-03-09 16:30:00', '0'),
  ('000020871', '690309092010', '2026-03-09', 10, '45678', 'tb_opd_detail_2', '0', 4, 'scan1', '2026-03-09 16:30:00', '0'),
  ('000020871', '690713090233', '2026-07-13', 4, '45678', 'tb_opd_detail_2', '0', 2, 'scan1', '2026-07-13 16:30:00', '0'),
  ('000031207', '661102213018', '2023-11-02', 6, '34567', 'tb_opd_detail', '0', 1, 'scan1', '2023-11-02 16:30:00', '0'),
  ('000031207', '680322165040', '2025-03-22', 7, '34567', 'tb_opd_detail_2', '0', 1, 'scan1', '2025-03-22 16:30:00', '0'),
  ('000008890', '610312091030', '2561-03-12', 6, '12345', 'tb_opd_detail', '0', 1, 'scan1', '2018-03-12 16:30:00', '0'),
  ('000008890', '610312091030', '2561-03-12', 9, '12345', 'tb_opd_detail', '0', 2, 'scan1', '2018-03-12 16:30:00', '0'),
  ('000008890', '670428231505', '2024-04-28', 1, '34567', 'tb_opd_detail_2', '0', 1, 'scan1', '2024-04-28 16:30:00', '0'),
  ('000008890', '690930090041', '2026-09-30', 3, '12345', 'tb_opd_detail_2', '0', 1, 'scan1', '2026-09-30 16:30:00', '0'),
  ('000027654', '660620094531', '2023-06-20', 2, '12345', 'tb_opd_detail', '1', 1, 'scan1', '2023-06-20 16:30:00', '0'),
  ('000027654', '660620094531', '2023-06-20', 6, '12345', 'tb_opd_detail', '1', 1, 'scan1', '2023-06-20 16:30:00', '0'),
  ('000027654', '671204110516', '2024-12-04', 6, '23456', 'tb_opd_detail_2', '0', 1, 'scan1', '2024-12-04 16:30:00', '0'),
  ('000035500', '680212092517', '2025-02-12', 4, '34567', 'tb_opd_detail_2', '0', 1, 'scan1', '2025-02-12 16:30:00', '0'),
  ('000035500', '680305101040', '2025-03-05', 5, '34567', 'tb_opd_detail_2', '1', 2, 'scan1', '2025-03-05 16:30:00', '0'),
  ('000035500', '680305101040', '2025-03-05', 3, '34567', 'tb_opd_detail_2', '0', 1, 'scan1', '2025-03-05 16:30:00', '0'),
  ('000035500', '690520094003', '2026-05-20', 5, '23456', 'tb_opd_detail_2', '0', 1, 'scan1', '2026-05-20 16:30:00', '0');
INSERT INTO tb_ipd_doctype (docid, doctypename) VALUES
  (1, 'ใบรับผู้ป่วยใน (Admission note)'),
  (2, 'บันทึกความก้าวหน้า (Progress note)'),
  (3, 'คำสั่งการรักษา (Doctor order sheet)'),
  (4, 'บันทึกการพยาบาล (Nurse note)'),
  (5, 'แผ่นบันทึกสัญญาณชีพ'),
  (6, 'สรุปการรักษา (Discharge summary)'),
  (7, 'ผลตรวจทางห้องปฏิบัติการ'),
  (8, 'ใบยินยอมรับการรักษา'),
  (999, 'เอกสารลับ');
-- doctype 999 is the confidential type
INSERT INTO tb_ipd (hn, an, doctype, ishiden, tbl, indate, dchdate, page_count, scan_user, scan_datetime) VALUES
  ('000012345', '660000412', '1', '0', 'tb_ipd_doctype_detail', '2023-08-14', '2023-08-19', 1, 'scan1', '2023-08-19 15:00:00'),
  ('000012345', '660000412', '2', '0', 'tb_ipd_doctype_detail', '2023-08-14', '2023-08-19', 1, 'scan1', '2023-08-19 15:00:00'),
  ('000012345', '660000412', '3', '0', 'tb_ipd_doctype_detail', '2023-08-14', '2023-08-19', 1, 'scan1', '2023-08-19 15:00:00'),
  ('000012345', '660000412', '4', '0', 'tb_ipd_doctype_detail', '2023-08-14', '2023-08-19', 3, 'scan1', '2023-08-19 15:00:00'),
  ('000012345', '660000412', '5', '0', 'tb_ipd_doctype_detail', '2023-08-14', '2023-08-19', 1, 'scan1', '2023-08-19 15:00:00'),
  ('000012345', '660000412', '6', '0', 'tb_ipd_doctype_detail', '2023-08-14', '2023-08-19', 1, 'scan1', '2023-08-19 15:00:00'),
  ('000004521', '670000087', '1', '0', 'tb_ipd_doctype_detail', '2024-02-03', '2024-02-09', 1, 'scan1', '2024-02-09 15:00:00'),
  ('000004521', '670000087', '2', '0', 'tb_ipd_doctype_detail', '2024-02-03', '2024-02-09', 1, 'scan1', '2024-02-09 15:00:00'),
  ('000004521', '670000087', '3', '0', 'tb_ipd_doctype_detail', '2024-02-03', '2024-02-09', 1, 'scan1', '2024-02-09 15:00:00'),
  ('000004521', '670000087', '7', '0', 'tb_ipd_doctype_detail', '2024-02-03', '2024-02-09', 1, 'scan1', '2024-02-09 15:00:00'),
  ('000004521', '670000087', '6', '0', 'tb_ipd_doctype_detail', '2024-02-03', '2024-02-09', 1, 'scan1', '2024-02-09 15:00:00'),
  ('000012345', '680000015', '1', '0', 'tb_ipd_detail_2', '2025-01-20', '2025-01-23', 1, 'scan1', '2025-01-23 15:00:00'),
  ('000012345', '680000015', '3', '0', 'tb_ipd_detail_2', '2025-01-20', '2025-01-23', 1, 'scan1', '2025-01-23 15:00:00'),
  ('000012345', '680000015', '8', '0', 'tb_ipd_detail_2', '2025-01-20', '2025-01-23', 1, 'scan1', '2025-01-23 15:00:00'),
  ('000012345', '680000015', '6', '0', 'tb_ipd_detail_2', '2025-01-20', '2025-01-23', 1, 'scan1', '2025-01-23 15:00:00'),
  ('000012345', '680000015', '999', '1', 'tb_ipd_detail_2', '2025-01-20', '2025-01-23', 1, 'scan1', '2025-01-23 15:00:00');
INSERT INTO tb_opd_login (group_name, pass_secret) VALUES
  ('เอกสารลับผู้ป่วยนอก', '1234');
-- earlier audit rows written from another workstation
INSERT INTO tb_opd_logfile (username, logtype, program, actions, details, ldate, ipaddr) VALUES
  ('HOSxP พญ.ศิริพร แสงทอง', 'W', 'Kelvo', 'Search', 'นางบุญมี ศรีสุข(000004521)', '2026-10-07 09:21:14', '192.168.10.32'),
  ('HOSxP พญ.ศิริพร แสงทอง', 'W', 'Kelvo', 'View', 'hn: 000004521 vn: 691007090544', '2026-10-07 09:21:30', '192.168.10.32');
INSERT INTO tb_ipd_logfile (username, logtype, program, actions, details, ldate, ipaddr) VALUES
  ('HOSxP พญ.ศิริพร แสงทอง', 'W', 'Kelvo', 'Search', 'นางบุญมี ศรีสุข (670000087)', '2026-10-07 09:22:02', '192.168.10.32');
-- More documents of HN 000012345, so that every document sheet shows something for the
-- patient of the demo's locked visit: an ultrasound, a confidential pathology report (OPD
-- password "1234"), and two listed documents whose scan was never stored (page_count 0: the
-- demo set-up stores a drawn scan only for documents with pages).
INSERT INTO tb_opd (hn, vn, dater, doctype_id, doctor, tbl, ishiden, page_count, scan_user, scan_datetime, admit) VALUES
  ('000012345', '670821090231', '2024-08-21', 4, '23456', 'tb_opd_detail_2', '0', 3, 'scan1', '2024-08-21 16:30:00', '0'),
  ('000012345', '670821090231', '2024-08-21', 5, '23456', 'tb_opd_detail_2', '1', 2, 'scan1', '2024-08-21 16:30:00', '0'),
  ('000012345', '660824093005', '2023-08-24', 7, '34567', 'tb_opd_detail', '0', 0, 'scan1', '2023-08-24 16:30:00', '0'),
  ('000012345', '650316100240', '2022-03-16', 2, '12345', 'tb_opd_detail', '0', 0, 'scan1', '2022-03-16 16:30:00', '0');
-- An IPD document of the first admission whose scan was never stored.
INSERT INTO tb_ipd (hn, an, doctype, ishiden, tbl, indate, dchdate, page_count, scan_user, scan_datetime) VALUES
  ('000012345', '660000412', '7', '0', 'tb_ipd_doctype_detail', '2023-08-14', '2023-08-19', 0, 'scan1', '2023-08-19 15:00:00');
