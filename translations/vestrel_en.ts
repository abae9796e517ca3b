<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>CertificateCheck</name>
    <message>
        <location filename="../standards/CertificateCheck.cpp" line="+35"/>
        <source>%1 不能为空</source>
        <translation>%1 must not be empty</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>%1 不是有效的数值：“%2”</source>
        <translation>%1 is not a valid number: “%2”</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>%1 超出了可保存的数值范围：“%2”</source>
        <translation>%1 is outside the range of numbers that can be saved: “%2”</translation>
    </message>
    <message>
        <location line="+24"/>
        <source>%1 不是有效的日期（应为 yyyy-MM-dd，例如 2026-03-31）：“%2”</source>
        <translation>%1 is not a valid date (expected yyyy-MM-dd, for example 2026-03-31): “%2”</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>序列号</source>
        <translation>Serial number</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>证书编号</source>
        <translation>Certificate number</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>校准日期</source>
        <translation>Calibration date</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>有效期至</source>
        <translation>Valid until</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>备注</source>
        <translation>Remarks</translation>
    </message>
    <message>
        <location line="+28"/>
        <source>b8 不能为 0</source>
        <translation>b8 must not be 0</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Rtp 必须大于 0</source>
        <translation>Rtp must be greater than 0</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>W100 必须大于 1</source>
        <translation>W100 must be greater than 1</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>有效期至（%1）必须晚于校准日期（%2）</source>
        <translation>Valid until (%1) must be later than the calibration date (%2)</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>序列号不能为空</source>
        <translation>The serial number must not be empty</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>序列号“%1”已被标准器“%2”使用（包括已停用的标准器）</source>
        <translation>Serial number “%1” is already used by standard thermometer “%2” (retired standard thermometers included)</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>%1 不能为空：新证书须有证书编号</source>
        <translation>%1 must not be empty: a new certificate needs its number</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>%1 不能为空：新证书须有有效期</source>
        <translation>%1 must not be empty: a new certificate needs its due date</translation>
    </message>
</context>
<context>
    <name>RecordCommands</name>
    <message>
        <location filename="../ui/RecordCommands.cpp" line="+64"/>
        <source>数据库不可用，无法保存记录。</source>
        <translation>The database is unavailable; the record cannot be saved.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>填入后读数表或读数个数又改动过，输入值已不是表中读数的平均值：请重新填入并运算后再保存。</source>
        <translation>A reading or the reading count changed after the fill, so the inputs are no longer the means of the readings: fill and compute again before saving.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>请先运算：只有完整运算且其后未改动输入的结果才能保存。</source>
        <translation>Compute first: only the results of a complete computation, with no input changed since, can be saved.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>本次运算已保存为记录 %1，仍要再保存一份吗？</source>
        <translation>This computation was already saved as record %1. Save another copy?</translation>
    </message>
    <message>
        <location line="+44"/>
        <source>记录 %1 已保存</source>
        <translation>Record %1 saved</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>找不到记录 %1。</source>
        <translation>Record %1 not found.</translation>
    </message>
    <message>
        <location line="+18"/>
        <source>重新运算的结果与记录不同（记录保持原样）：
%1</source>
        <translation>The recomputed results differ from the record (the record is left as it is):
%1</translation>
    </message>
    <message>
        <location line="+13"/>
        <location line="+52"/>
        <location line="+39"/>
        <source>数据库不可用。</source>
        <translation>The database is unavailable.</translation>
    </message>
    <message>
        <location line="-87"/>
        <source>请先保存记录，或在“检定记录”页选择一条记录。</source>
        <translation>Save the record first, or select a record on the “Verification records” page.</translation>
    </message>
    <message>
        <location line="+28"/>
        <source>记录 %1（%2）已作废。仍要导出为 PDF 吗？</source>
        <translation>Record %1 (%2) is void. Export it as PDF all the same?</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>导出PDF</source>
        <translation>Export PDF</translation>
    </message>
    <message>
        <location line="-1"/>
        <source>检定记录%1-%2.pdf</source>
        <translation>record-%1-%2.pdf</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+42"/>
        <source>PDF (*.pdf)</source>
        <translation>PDF (*.pdf)</translation>
    </message>
    <message>
        <location line="-35"/>
        <source>记录 %1（%2）已作废。仍要打印吗？</source>
        <translation>Record %1 (%2) is void. Print it all the same?</translation>
    </message>
    <message>
        <location line="+27"/>
        <source>记录 %1 已作废，不能签发证书。</source>
        <translation>Record %1 is void; no certificate can be issued from it.</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>导出证书PDF</source>
        <translation>Export certificate PDF</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>%1 已签发</source>
        <translation>%1 issued</translation>
    </message>
</context>
<context>
    <name>TForm1</name>
    <message>
        <location filename="../ui/Unit1.ui" line="+80"/>
        <source>工业铂电阻</source>
        <translation>Industrial PRT</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>次</source>
        <translation>×</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>输入信息</source>
        <translation>Input</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>-200～850℃ α=3.851*10-3 依据JJG229-2010</source>
        <translation>-200 to 850℃  α=3.851*10-3  per JJG229-2010</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>Ro</source>
        <translation>Ro</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>等级</source>
        <translation>Class</translation>
    </message>
    <message>
        <location line="+19"/>
        <location line="+2440"/>
        <location line="+38"/>
        <location line="+439"/>
        <location line="+38"/>
        <location line="+439"/>
        <location line="+38"/>
        <source>Ri*标准</source>
        <translation>Ri* std</translation>
    </message>
    <message>
        <location line="-3413"/>
        <location line="+2497"/>
        <location line="+38"/>
        <location line="+439"/>
        <location line="+38"/>
        <location line="+439"/>
        <location line="+38"/>
        <source>Ri被检</source>
        <translation>Ri UUT</translation>
    </message>
    <message>
        <location line="-3470"/>
        <location line="+344"/>
        <location line="+133"/>
        <location line="+1906"/>
        <location line="+76"/>
        <location line="+401"/>
        <location line="+76"/>
        <location line="+401"/>
        <location line="+76"/>
        <source>0℃</source>
        <translation>0℃</translation>
    </message>
    <message>
        <location line="-3394"/>
        <location line="+344"/>
        <location line="+133"/>
        <location line="+1925"/>
        <location line="+76"/>
        <location line="+401"/>
        <location line="+76"/>
        <location line="+401"/>
        <location line="+76"/>
        <source>100℃</source>
        <translation>100℃</translation>
    </message>
    <message>
        <location line="-3413"/>
        <location line="+344"/>
        <location line="+133"/>
        <source>t℃</source>
        <translation>t℃</translation>
    </message>
    <message>
        <location line="-297"/>
        <source>输出信息</source>
        <translation>Output</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>有效温度范围：</source>
        <translation>Valid range:</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>第三点t</source>
        <translation>3rd pt t</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>△ti*</source>
        <translation>△ti*</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>Rt&apos;</source>
        <translation>Rt&apos;</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>表5Rt&apos;允差</source>
        <translation>Table 5 Rt&apos; tol.</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>表5Rt&apos;结论</source>
        <translation>Rt&apos; verdict</translation>
    </message>
    <message>
        <location line="+76"/>
        <source>△ti</source>
        <translation>△ti</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>表1△ti</source>
        <translation>Table 1 △ti</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>表1△ti允差</source>
        <translation>Table 1 △ti tol.</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>表1△ti结论</source>
        <translation>△ti verdict</translation>
    </message>
    <message>
        <location line="+76"/>
        <source>α</source>
        <translation>α</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>α允差max</source>
        <translation>α tolerance max</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>α结论</source>
        <translation>Verdict</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>△α</source>
        <translation>△α</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>α允差min</source>
        <translation>α tolerance min</translation>
    </message>
    <message>
        <location line="+1520"/>
        <source>标准铂电阻证书</source>
        <translation>Standard PRT cert.</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>标准器编号：</source>
        <translation>Standard No.:</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>a8 = -2.413E-4</source>
        <translation>a8 = -2.413E-4</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>b8 = -2.8E-5</source>
        <translation>b8 = -2.8E-5</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>Rtp = 25.9476</source>
        <translation>Rtp = 25.9476</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>W100= 1.39267</source>
        <translation>W100= 1.39267</translation>
    </message>
    <message>
        <location line="+98"/>
        <source>是否使用实测值</source>
        <translation>Use measured</translation>
    </message>
    <message>
        <location line="+17"/>
        <location filename="../ui/Commands.cpp" line="+59"/>
        <source>运算</source>
        <translation>Compute</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>四线</source>
        <translation>Four-wire</translation>
    </message>
    <message>
        <location line="+477"/>
        <source>三线Ra</source>
        <translation>Three-wire Ra</translation>
    </message>
    <message>
        <location line="+477"/>
        <source>三线Rb</source>
        <translation>Three-wire Rb</translation>
    </message>
    <message>
        <location line="+477"/>
        <source>四线填数操作 --&gt;&gt;</source>
        <translation>Four-wire fill --&gt;&gt;</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>三线填数操作 --&gt;&gt;</source>
        <translation>Three-wire fill --&gt;&gt;</translation>
    </message>
    <message>
        <location line="+37"/>
        <source>工业铜电阻</source>
        <translation>Industrial copper RT</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>TabSheet3</source>
        <translation>TabSheet3</translation>
    </message>
    <message>
        <location filename="../ui/Commands.cpp" line="-22"/>
        <source>文件</source>
        <translation>File</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>保存记录</source>
        <translation>Save record</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>导出PDF…</source>
        <translation>Export PDF…</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>打印…</source>
        <translation>Print…</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>导出记录CSV…</source>
        <translation>Export records as CSV…</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>签发证书…</source>
        <translation>Issue certificate…</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>证书台账…</source>
        <translation>Certificate register…</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>退出</source>
        <translation>Quit</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>标准器</source>
        <translation>Standard thermometers</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>管理标准器…</source>
        <translation>Manage standard thermometers…</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>管理配套设备…</source>
        <translation>Manage equipment…</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>实验室设置…</source>
        <translation>Laboratory Settings…</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>帮助</source>
        <translation>Help</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>关于</source>
        <translation>About</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>Vestrel %1
工业铂电阻温度计检定计算

许可：MIT
Qt %2</source>
        <translation>Vestrel %1
Verification calculations for industrial platinum resistance thermometers

License: MIT
Qt %2</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>检定记录</source>
        <translation>Verification records</translation>
    </message>
    <message>
        <location line="+59"/>
        <source>数据库不可用，无法编辑实验室设置。</source>
        <translation>The database is unavailable: the laboratory settings cannot be edited.</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>检定</source>
        <translation>Verification</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>自动检定…</source>
        <translation>Automatic verification…</translation>
    </message>
    <message>
        <location filename="../ui/Unit1.cpp" line="+314"/>
        <source>记录所用的标准器 %1 已不在列表中，无法重新运算。</source>
        <translation>The standard thermometer %1 used by the record is no longer in the list; the record cannot be recomputed.</translation>
    </message>
    <message>
        <location filename="../ui/Commands.cpp" line="-24"/>
        <source>数据库不可用，无法管理配套设备。</source>
        <translation>The database is unavailable; the equipment cannot be managed.</translation>
    </message>
    <message>
        <location line="+60"/>
        <source>数据库不可用，标准器只有内置的两支。</source>
        <translation>The database is unavailable; only the two built-in standard thermometers can be used.</translation>
    </message>
    <message>
        <location filename="../ui/Unit1.cpp" line="-268"/>
        <location line="+325"/>
        <source>温度计量实验室</source>
        <translation>Temperature Metrology Laboratory</translation>
    </message>
    <message>
        <location line="-237"/>
        <source>输入有误：%1</source>
        <translation>Invalid input: %1</translation>
    </message>
    <message>
        <location line="+233"/>
        <source>本站设置文件中的 %1 项实验室设置已移入数据库，各站共用</source>
        <translation>%1 laboratory settings of this station&apos;s settings file were moved into the database, shared by every station</translation>
    </message>
    <message>
        <location line="+30"/>
        <source>数据库不可用</source>
        <translation>Database unavailable</translation>
    </message>
    <message>
        <location line="+23"/>
        <source>标准器 %1 的证书已超过有效期（有效期至 %2）</source>
        <translation>The certificate of standard thermometer %1 has expired (valid until %2)</translation>
    </message>
    <message>
        <location filename="../ui/SheetBinding.cpp" line="+22"/>
        <source>读数次数</source>
        <translation>Reading count</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>实测Rtp</source>
        <translation>Measured Rtp</translation>
    </message>
    <message>
        <location line="+22"/>
        <source>%1 第%2行</source>
        <translation>%1 row %2</translation>
    </message>
</context>
<context>
    <name>certificates::IssueDialog</name>
    <message>
        <location filename="../certificates/IssueDialog.cpp" line="+24"/>
        <source>检定证书</source>
        <translation>verification certificate</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>检定结果通知书</source>
        <translation>verification result notice</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>被检编号</source>
        <translation>UUT serial No.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>送检单位</source>
        <translation>Client</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>分度号</source>
        <translation>Sensor</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>准确度等级</source>
        <translation>Accuracy class</translation>
    </message>
    <message>
        <location line="+15"/>
        <source>更正证书</source>
        <translation>Correct a certificate</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>签发证书</source>
        <translation>Issue a certificate</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>记录 %1：被检编号 %2，送检单位 %3，结论 %4。</source>
        <translation>Record %1: UUT serial No. %2, client %3, verdict %4.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>（未填）</source>
        <translation>(not given)</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>将签发%1。</source>
        <translation>A %1 will be issued.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>将签发%1，列出 %2 项不合格项目。</source>
        <translation>A %1 will be issued, listing %2 failed item(s).</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>新编号代替 %1，原件标记为已被替代。</source>
        <translation>The new number replaces %1, which is marked superseded.</translation>
    </message>
    <message>
        <location line="+15"/>
        <source>签发</source>
        <translation>Issue</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>检定员：</source>
        <translation>Verifier:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>核验员：</source>
        <translation>Checker:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>批准人：</source>
        <translation>Approver:</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>更正原因：</source>
        <translation>Reason for the correction:</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>出具更正的记录号：本记录，或作废错误记录后重新保存的记录</source>
        <translation>The record the correction is issued from: this one, or the record saved again after the wrong one was voided</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>出自记录：</source>
        <translation>From record:</translation>
    </message>
    <message>
        <location line="+52"/>
        <source>请填写检定员。</source>
        <translation>Enter the verifier.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>请填写核验员。</source>
        <translation>Enter the checker.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>请填写批准人。</source>
        <translation>Enter the approver.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>核验员不能与检定员为同一人。</source>
        <translation>The checker must be another person than the verifier.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>批准人不能与检定员为同一人。</source>
        <translation>The approver must be another person than the verifier.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>请填写更正原因。</source>
        <translation>Enter the reason for the correction.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>请填写出具更正的记录号。</source>
        <translation>Enter the number of the record the correction is issued from.</translation>
    </message>
    <message>
        <location line="+30"/>
        <source>记录 %1 已签发%2 %3，仍然有效。</source>
        <translation>Record %1 has the %2 %3 in force. </translation>
    </message>
    <message>
        <location line="+4"/>
        <source>要更正它，请在证书台账中选中它并点“更正…”。</source>
        <translation>To correct it, select it in the certificate register and press “Correct…”.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>要签发更正，替代 %1 吗？</source>
        <translation>Issue a correction that replaces %1?</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>找不到记录 %1，未签发。</source>
        <translation>There is no record %1; nothing was issued.</translation>
    </message>
    <message>
        <location line="+24"/>
        <source>记录 %1 与 %2 的记录不同：</source>
        <translation>Record %1 differs from the record of %2:</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>%1：%2 → %3</source>
        <translation>%1: %2 → %3</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>确认这些项目已更正，并签发更正吗？</source>
        <translation>Confirm that these items are corrected, and issue the correction?</translation>
    </message>
    <message>
        <location line="+18"/>
        <source>%1 %2 已签发，但其 PDF 未能写出：%3
可在证书台账中再次导出。</source>
        <translation>%1 %2 was issued, but its PDF could not be written: %3
Export it again from the certificate register.</translation>
    </message>
</context>
<context>
    <name>certificates::Register</name>
    <message>
        <location filename="../certificates/Register.cpp" line="+22"/>
        <source>证书编号</source>
        <translation>Certificate number</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>类别</source>
        <translation>Kind</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>签发日期</source>
        <translation>Issued on</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>记录号</source>
        <translation>Record No.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>出厂编号</source>
        <translation>Serial No.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>送检单位</source>
        <translation>Client</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>检定员</source>
        <translation>Verifier</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>核验员</source>
        <translation>Checker</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>批准人</source>
        <translation>Approver</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>有效期至</source>
        <translation>Valid until</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>替代</source>
        <translation>Replaces</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+25"/>
        <source>已被替代</source>
        <translation>Superseded</translation>
    </message>
    <message>
        <location line="-24"/>
        <source>被替代为</source>
        <translation>Superseded by</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>替代原因</source>
        <translation>Reason for replacing</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>检定证书</source>
        <translation>Verification certificate</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>检定结果通知书</source>
        <translation>Verification result notice</translation>
    </message>
    <message>
        <location line="+45"/>
        <source>证书台账</source>
        <translation>Certificate register</translation>
    </message>
</context>
<context>
    <name>certificates::RegisterDialog</name>
    <message>
        <location filename="../certificates/RegisterDialog.cpp" line="+46"/>
        <source>证书台账</source>
        <translation>Certificate register</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>编号包含…</source>
        <translation>Number contains…</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>送检单位包含…</source>
        <translation>Client contains…</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>出厂编号包含…</source>
        <translation>Serial No. contains…</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>从</source>
        <translation>From</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>到</source>
        <translation>To</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>全部类别</source>
        <translation>All kinds</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>检定证书</source>
        <translation>Verification certificate</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>检定结果通知书</source>
        <translation>Verification result notice</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>仅有效</source>
        <translation>In force only</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>只列出未被替代的证书和通知书</source>
        <translation>List only the certificates and notices that were not superseded</translation>
    </message>
    <message>
        <location line="+23"/>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>导出PDF…</source>
        <translation>Export PDF…</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>打印…</source>
        <translation>Print…</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>更正…</source>
        <translation>Correct…</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>导出 CSV/Excel…</source>
        <translation>Export CSV/Excel…</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <location line="+62"/>
        <source>共 %1 份</source>
        <translation>%1 document(s)</translation>
    </message>
    <message>
        <location line="+32"/>
        <source>找不到记录 %1。</source>
        <translation>Record %1 not found.</translation>
    </message>
    <message>
        <location line="+9"/>
        <location line="+25"/>
        <source>PDF (*.pdf)</source>
        <translation>PDF (*.pdf)</translation>
    </message>
    <message>
        <location line="-21"/>
        <source>已导出 %1（副本 %2）</source>
        <translation>Exported %1 (copy %2)</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>已导出 %1</source>
        <translation>Exported %1</translation>
    </message>
    <message>
        <location line="+27"/>
        <source>证书台账.csv</source>
        <translation>certificate-register.csv</translation>
    </message>
    <message>
        <location line="+6"/>
        <location line="+9"/>
        <source>无法写入文件“%1”：%2</source>
        <translation>Cannot write the file “%1”: %2</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>已导出 %1 份到 %2</source>
        <translation>Exported %1 document(s) to %2</translation>
    </message>
</context>
<context>
    <name>platform::SpreadsheetFiles</name>
    <message>
        <location filename="../platform/SpreadsheetFiles.cpp" line="+13"/>
        <source>CSV 文件，电子表格会把 00123 等编号改成数字或日期 (*.csv)</source>
        <translation>CSV file, a spreadsheet turns serials such as 00123 into numbers or dates (*.csv)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Excel 工作簿，编号原样保留 (*.xlsx)</source>
        <translation>Excel workbook, serials kept as typed (*.xlsx)</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Excel 工作簿保留出厂编号的原样（如 00123、2024-01-05）；电子表格程序打开 CSV 时会把它们改成数字或日期。</source>
        <translation>An Excel workbook keeps serials as typed (such as 00123 or 2024-01-05); a spreadsheet program opening a CSV file turns them into numbers or dates.</translation>
    </message>
</context>
<context>
    <name>record::Warnings</name>
    <message>
        <location filename="../record/Plausibility.cpp" line="+18"/>
        <source>W100 = %1，不在标准铂电阻温度计的 1.3925 ± 0.0005 之内</source>
        <translation>W100 = %1, outside the 1.3925 ± 0.0005 of a standard platinum resistance thermometer</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>a8 = %1，绝对值大于 1E-3</source>
        <translation>a8 = %1, larger than 1E-3 in size</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>b8 = %1，绝对值大于 1E-3</source>
        <translation>b8 = %1, larger than 1E-3 in size</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Rtp = %1 Ω，与标称值 %2 Ω 相差超过 10%</source>
        <translation>Rtp = %1 Ω, more than 10% from the nominal %2 Ω</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>%1 点的槽温偏差 %2 ℃ 超过限值 ±%3 ℃</source>
        <translation>The bath deviation at %1 of %2 ℃ is beyond the limit of ±%3 ℃</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>标准器 %1 的证书 %2 有效期至 %3，检定日期 %4 时已过期</source>
        <translation>The certificate %2 of the standard %1 was valid until %3 and had expired on the verification date %4</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>配套设备 %1（编号 %2）的证书 %3 有效期至 %4，检定日期 %5 时已过期</source>
        <translation>The certificate %3 of the equipment %1 (serial %2) was valid until %4 and had expired on the verification date %5</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>%1 测量能力不足：扩展不确定度 U = %2，超过%3允许误差 ±%4 的三分之一（JJF 1094）</source>
        <translation>%1: insufficient measuring capability: the expanded uncertainty U = %2 exceeds a third of the %3 permissible error ±%4 (JJF 1094)</translation>
    </message>
</context>
<context>
    <name>record::Words</name>
    <message>
        <location filename="../record/Words.cpp" line="+13"/>
        <source>首次检定</source>
        <translation>First verification</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>后续检定</source>
        <translation>Subsequent verification</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>绕线元件</source>
        <translation>Wire-wound</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>膜式元件</source>
        <translation>Film</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>四线制</source>
        <translation>Four-wire</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>三线制</source>
        <translation>Three-wire</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>合格</source>
        <translation>Pass</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>不合格</source>
        <translation>Fail</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>恒温槽</source>
        <translation>Bath</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>冰点器</source>
        <translation>Ice point</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>电桥</source>
        <translation>Bridge</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>测温仪表</source>
        <translation>Thermometry meter</translation>
    </message>
</context>
<context>
    <name>records::RecordListModel</name>
    <message>
        <location filename="../records/RecordListModel.cpp" line="+100"/>
        <location line="+54"/>
        <source>作废</source>
        <translation>Void</translation>
    </message>
    <message>
        <location line="-84"/>
        <source>检定证书</source>
        <translation>Verification certificate</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>检定结果通知书</source>
        <translation>Verification result notice</translation>
    </message>
    <message>
        <location line="+43"/>
        <source>保存于本地时间 %1（UTC %2）</source>
        <translation>Saved at %1 local time (UTC %2)</translation>
    </message>
    <message>
        <location line="+24"/>
        <source>记录号</source>
        <translation>Record No.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>日期</source>
        <translation>Date</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>被检编号</source>
        <translation>UUT serial No.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>型号规格/传感器</source>
        <translation>Model/sensor</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>等级</source>
        <translation>Class</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>标准器</source>
        <translation>Standard</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>结论</source>
        <translation>Verdict</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>检定员</source>
        <translation>Verifier</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>委托单位</source>
        <translation>Client</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>证书/通知书编号</source>
        <translation>Document number</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>文件类别</source>
        <translation>Document</translation>
    </message>
</context>
<context>
    <name>records::RecordsCsv</name>
    <message>
        <location filename="../records/RecordsCsv.cpp" line="+58"/>
        <source>无法写入文件“%1”：%2</source>
        <translation>Cannot write the file “%1”: %2</translation>
    </message>
    <message>
        <location line="+23"/>
        <source>标准器读数 0℃（Ω）</source>
        <translation>Standard reading 0 ℃ (Ω)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>被检读数 0℃（Ω）</source>
        <translation>Thermometer reading 0 ℃ (Ω)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>标准器读数 100℃（Ω）</source>
        <translation>Standard reading 100 ℃ (Ω)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>被检读数 100℃（Ω）</source>
        <translation>Thermometer reading 100 ℃ (Ω)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>标准器读数 t（Ω）</source>
        <translation>Standard reading t (Ω)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>被检读数 t（Ω）</source>
        <translation>Thermometer reading t (Ω)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>第三点 t（℃）</source>
        <translation>Third point t (℃)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>实测 Rtp（Ω）</source>
        <translation>Measured Rtp (Ω)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>读数次数</source>
        <translation>Reading count</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>有效温度范围</source>
        <translation>Valid temperature range</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>槽温偏差 0℃</source>
        <translation>Bath deviation 0 ℃</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>槽温偏差 100℃</source>
        <translation>Bath deviation 100 ℃</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>槽温偏差 t</source>
        <translation>Bath deviation t</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>修正后电阻 0℃</source>
        <translation>Corrected resistance 0 ℃</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>修正后电阻 100℃</source>
        <translation>Corrected resistance 100 ℃</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>修正后电阻 t</source>
        <translation>Corrected resistance t</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>偏差 0℃</source>
        <translation>Deviation 0 ℃</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>偏差 100℃</source>
        <translation>Deviation 100 ℃</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>偏差 t</source>
        <translation>Deviation t</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>表5允差 0℃</source>
        <translation>Table 5 tolerance 0 ℃</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>表5允差 100℃</source>
        <translation>Table 5 tolerance 100 ℃</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>表5结论 0℃</source>
        <translation>Table 5 verdict 0 ℃</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>表5结论 100℃</source>
        <translation>Table 5 verdict 100 ℃</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>表1偏差 0℃</source>
        <translation>Table 1 deviation 0 ℃</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>表1偏差 100℃</source>
        <translation>Table 1 deviation 100 ℃</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>表1偏差 t</source>
        <translation>Table 1 deviation t</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>表1允差 0℃</source>
        <translation>Table 1 tolerance 0 ℃</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>表1允差 100℃</source>
        <translation>Table 1 tolerance 100 ℃</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>表1允差 t</source>
        <translation>Table 1 tolerance t</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>表1结论 0℃</source>
        <translation>Table 1 verdict 0 ℃</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>表1结论 100℃</source>
        <translation>Table 1 verdict 100 ℃</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>表1结论 t</source>
        <translation>Table 1 verdict t</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>α（℃⁻¹）</source>
        <translation>α (℃⁻¹)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>△α（℃⁻¹）</source>
        <translation>Δα (℃⁻¹)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>α允差上限</source>
        <translation>α tolerance max</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>α允差下限</source>
        <translation>α tolerance min</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>α结论</source>
        <translation>α verdict</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>扩展不确定度U（k=2）0℃（℃）</source>
        <translation>Expanded uncertainty U (k=2) 0 °C (°C)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>扩展不确定度U（k=2）100℃（℃）</source>
        <translation>Expanded uncertainty U (k=2) 100 °C (°C)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>扩展不确定度U（k=2）t（℃）</source>
        <translation>Expanded uncertainty U (k=2) t (°C)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>扩展不确定度U（k=2）α（℃⁻¹）</source>
        <translation>Expanded uncertainty U (k=2) α (°C⁻¹)</translation>
    </message>
    <message>
        <location line="+86"/>
        <source>记录号</source>
        <translation>Record No.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>日期</source>
        <translation>Date</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>被检编号</source>
        <translation>UUT serial No.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>制造厂</source>
        <translation>Manufacturer</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>型号</source>
        <translation>Model</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>传感器</source>
        <translation>Sensor</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>等级</source>
        <translation>Class</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>标准器</source>
        <translation>Standard thermometer</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>标准器证书编号</source>
        <translation>Standard&apos;s certificate number</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>结论</source>
        <translation>Verdict</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>检定员</source>
        <translation>Verifier</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>环境温度（°C）</source>
        <translation>Ambient temperature (°C)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>相对湿度（%RH）</source>
        <translation>Relative humidity (%RH)</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+39"/>
        <location line="+26"/>
        <source>作废</source>
        <translation>Void</translation>
    </message>
    <message>
        <location line="-64"/>
        <source>作废原因</source>
        <translation>Reason for voiding</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>作废人</source>
        <translation>Voided by</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>备注</source>
        <translation>Remarks</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>送检单位</source>
        <translation>Client</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>送检单位地址</source>
        <translation>Client&apos;s address</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>检定日期</source>
        <translation>Verification date</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>检定地点</source>
        <translation>Place of verification</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>检定类别</source>
        <translation>Kind of verification</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>元件类型</source>
        <translation>Element type</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>接线方式</source>
        <translation>Wiring</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>外观</source>
        <translation>Appearance</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>外观说明</source>
        <translation>Appearance remark</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>绝缘电阻（MΩ）</source>
        <translation>Insulation resistance (MΩ)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>绝缘电阻限值（MΩ）</source>
        <translation>Insulation limit (MΩ)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>绝缘电阻结论</source>
        <translation>Insulation verdict</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>核验员</source>
        <translation>Checker</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>标准器等级</source>
        <translation>Standard&apos;s grade</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>标准器证书有效期至</source>
        <translation>Standard&apos;s certificate valid until</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>标准器证书已过期</source>
        <translation>Standard&apos;s certificate expired</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>配套设备</source>
        <translation>Equipment</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>保存时确认的提示</source>
        <translation>Warnings confirmed when saved</translation>
    </message>
    <message>
        <location line="+19"/>
        <location line="+26"/>
        <source>是</source>
        <translation>yes</translation>
    </message>
    <message>
        <location line="-2"/>
        <source>检定记录</source>
        <translation>Verification records</translation>
    </message>
</context>
<context>
    <name>records::RecordsPage</name>
    <message>
        <location filename="../records/RecordsPage.cpp" line="+51"/>
        <source>检定记录</source>
        <translation>Verification records</translation>
    </message>
    <message>
        <location line="+8"/>
        <location line="+340"/>
        <source>导出检定记录</source>
        <translation>Export verification records</translation>
    </message>
    <message>
        <location line="-340"/>
        <source>检定记录.csv</source>
        <translation>verification-records.csv</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>数据库不可用</source>
        <translation>Database unavailable</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>被检编号包含…</source>
        <translation>UUT serial No. contains…</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>从</source>
        <translation>From</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>到</source>
        <translation>To</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>打开</source>
        <translation>Open</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>作废…</source>
        <translation>Void…</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>签发证书…</source>
        <translation>Issue certificate…</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>导出 CSV/Excel…</source>
        <translation>Export CSV/Excel…</translation>
    </message>
    <message>
        <location line="+26"/>
        <source>被检编号：</source>
        <translation>UUT serial No.:</translation>
    </message>
    <message>
        <location line="+111"/>
        <source>按被检编号筛选须逐条查找：数据库服务器没有 pg_trgm 扩展（见说明）。</source>
        <translation>Filtering by serial number reads every record: the database server has no pg_trgm extension (see the README).</translation>
    </message>
    <message>
        <location line="+41"/>
        <source>无法检查检定记录链：%1</source>
        <translation>The chain of verification records could not be checked: %1</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>警告：检定记录链已断开，记录在保存后被改动过或不是本程序保存的：%1</source>
        <translation>Warning: the chain of verification records is broken; a record was changed after it was saved, or was not saved by this program: %1</translation>
    </message>
    <message>
        <location line="+94"/>
        <source>记录 %1 已签发%2 %3，仍然有效，不能作废。请先在 文件 → 证书台账… 中选中它，用“更正…”签发替代它的证书或通知书，再作废记录。</source>
        <translation>Record %1 has the %2 %3 in force and cannot be voided. Select it under File → Certificate register… and issue a certificate or notice that replaces it with “Correct…” first, then void the record.</translation>
    </message>
    <message>
        <location line="+22"/>
        <source>正在导出检定记录…</source>
        <translation>Exporting the verification records…</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>正在导出检定记录：%1 / %2</source>
        <translation>Exporting the verification records: %1 / %2</translation>
    </message>
    <message>
        <location line="+18"/>
        <source>导出已取消，未写入 %1</source>
        <translation>Export cancelled; %1 was not written</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>已导出 %1 条记录到 %2</source>
        <translation>Exported %1 record(s) to %2</translation>
    </message>
</context>
<context>
    <name>records::SaveRecordDialog</name>
    <message>
        <location filename="../records/SaveRecordDialog.cpp" line="+93"/>
        <source>保存检定记录</source>
        <translation>Save verification record</translation>
    </message>
    <message>
        <location line="+24"/>
        <location line="+1"/>
        <source>（未填）</source>
        <translation>(not given)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>（未检查）</source>
        <translation>(not checked)</translation>
    </message>
    <message>
        <location line="+176"/>
        <source>合格</source>
        <translation>Pass</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>不合格</source>
        <translation>Fail</translation>
    </message>
    <message>
        <location line="-174"/>
        <source>说明（可不填）</source>
        <translation>Remark (optional)</translation>
    </message>
    <message>
        <location line="-36"/>
        <location line="+16"/>
        <source>实验室的设置有误，记录无法保存：%1</source>
        <translation>The laboratory&apos;s settings are wrong; the record cannot be kept: %1</translation>
    </message>
    <message>
        <location line="+22"/>
        <source>未测可不填</source>
        <translation>Empty when not measured</translation>
    </message>
    <message>
        <location line="+27"/>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>被检编号（必填）：</source>
        <translation>UUT serial No. (required):</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>制造厂：</source>
        <translation>Manufacturer:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>型号：</source>
        <translation>Model:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>元件类型：</source>
        <translation>Element type:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>送检单位：</source>
        <translation>Client:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>单位地址：</source>
        <translation>Client&apos;s address:</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>检定日期：</source>
        <translation>Verification date:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>检定地点：</source>
        <translation>Place:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>检定类别：</source>
        <translation>Kind:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>接线方式：</source>
        <translation>Wiring:</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>外观：</source>
        <translation>Appearance:</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>绝缘电阻（MΩ）：</source>
        <translation>Insulation resistance (MΩ):</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>检定员：</source>
        <translation>Verifier:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>核验员：</source>
        <translation>Checker:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>配套设备：</source>
        <translation>Equipment:</translation>
    </message>
    <message>
        <location line="+101"/>
        <source>%1 %2 %3（编号 %4，证书 %5，有效期至 %6）</source>
        <translation>%1 %2 %3 (serial %4, certificate %5, valid until %6)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>无</source>
        <translation>none</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>未填</source>
        <translation>not given</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>（证书已过期）</source>
        <translation> (certificate expired)</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>限值 ≥ %1 MΩ</source>
        <translation>limit ≥ %1 MΩ</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>不是数值</source>
        <translation>not a number</translation>
    </message>
    <message>
        <location line="+50"/>
        <source>核验员不能与检定员是同一人。</source>
        <translation>The checker cannot be the operator.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>绝缘电阻“%1”不是有效的数值。</source>
        <translation>The insulation resistance “%1” is not a valid number.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>请确认以下提示：

%1

仍要保存这条记录吗？记录会注明这些提示已被确认。</source>
        <translation>Please confirm these warnings:

%1

Save the record all the same? The record will note that they were confirmed.</translation>
    </message>
    <message>
        <location line="-193"/>
        <source>环境温度（°C）：</source>
        <translation>Ambient temperature (°C):</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>相对湿度（%RH）：</source>
        <translation>Relative humidity (%RH):</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>备注：</source>
        <translation>Remarks:</translation>
    </message>
</context>
<context>
    <name>records::VoidRecordDialog</name>
    <message>
        <location filename="../records/VoidRecordDialog.cpp" line="+18"/>
        <source>作废检定记录</source>
        <translation>Void verification record</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>作废记录 %1（被检编号 %2）。
记录本身保留不变，只标记为作废。</source>
        <translation>Void record %1 (UUT serial No. %2).
The record itself stays unchanged; it is only marked as void.</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>作废</source>
        <translation>Void</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>作废原因：</source>
        <translation>Reason for voiding:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>操作人：</source>
        <translation>Operator:</translation>
    </message>
</context>
<context>
    <name>standards::CertificateDialog</name>
    <message>
        <location filename="../standards/CertificateDialog.cpp" line="+31"/>
        <source>新增标准器</source>
        <translation>New standard thermometer</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>新增校准证书</source>
        <translation>New calibration certificate</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>修改校准证书</source>
        <translation>Edit calibration certificate</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>例如 二等标准铂电阻温度计</source>
        <translation>e.g. second-grade standard platinum resistance thermometer</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>yyyy-MM-dd（可不填）</source>
        <translation>yyyy-MM-dd (optional)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>yyyy-MM-dd（必填）</source>
        <translation>yyyy-MM-dd (required)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>必填</source>
        <translation>required</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>序列号：</source>
        <translation>Serial number:</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>等级：</source>
        <translation>Grade:</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>证书编号：</source>
        <translation>Certificate number:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>校准日期：</source>
        <translation>Calibration date:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>有效期至：</source>
        <translation>Valid until:</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>备注：</source>
        <translation>Remarks:</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>数值的小数点符号：“%1”</source>
        <translation>Decimal symbol of the numbers: “%1”</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <location line="+15"/>
        <source>标准器：%1</source>
        <translation>Standard thermometer: %1</translation>
    </message>
    <message>
        <location line="+70"/>
        <source>这张证书的系数不像标准铂电阻温度计的：

%1

仍要保存吗？</source>
        <translation>The coefficients of this certificate are unlike those of a standard platinum resistance thermometer:

%1

Store them all the same?</translation>
    </message>
</context>
<context>
    <name>standards::EquipmentDialog</name>
    <message>
        <location filename="../standards/EquipmentDialog.cpp" line="+28"/>
        <source>配套设备</source>
        <translation>Equipment</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>显示已停用</source>
        <translation>Show retired</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>类别</source>
        <translation>Kind</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>型号</source>
        <translation>Model</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>编号</source>
        <translation>Serial</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>证书编号</source>
        <translation>Certificate number</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>有效期至</source>
        <translation>Valid until</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>状态</source>
        <translation>Status</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>新增设备…</source>
        <translation>Add equipment…</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>修改（新证书）…</source>
        <translation>Change (new certificate)…</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>停用设备…</source>
        <translation>Retire equipment…</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <location line="+53"/>
        <source>已停用</source>
        <translation>Retired</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>证书已过期</source>
        <translation>Certificate expired</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>证书 30 天内到期</source>
        <translation>Certificate due within 30 days</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>在用</source>
        <translation>In use</translation>
    </message>
    <message>
        <location line="+90"/>
        <source>停用设备“%1”（编号 %2）？
停用后保存记录时不再提供它；已保存的检定记录不受影响。</source>
        <translation>Retire the equipment “%1” (serial %2)?
It is no longer offered when a record is saved; the saved records are not affected.</translation>
    </message>
</context>
<context>
    <name>standards::EquipmentForm</name>
    <message>
        <location filename="../standards/EquipmentForm.cpp" line="+34"/>
        <source>名称不能为空</source>
        <translation>The name must not be empty</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>编号不能为空</source>
        <translation>The serial must not be empty</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>编号“%1”已被另一台设备“%2”使用（包括已停用的设备）</source>
        <translation>The serial “%1” is taken by another item “%2” (retired items included)</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>证书编号不能为空</source>
        <translation>The certificate number must not be empty</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>有效期至不能为空</source>
        <translation>Valid until must not be empty</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>有效期至不是有效的日期（应为 yyyy-MM-dd，例如 2026-03-31）：“%1”</source>
        <translation>Valid until is not a valid date (yyyy-MM-dd, e.g. 2026-03-31): “%1”</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>新增配套设备</source>
        <translation>Add equipment</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>修改配套设备</source>
        <translation>Change equipment</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>yyyy-MM-dd（必填）</source>
        <translation>yyyy-MM-dd (required)</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>类别：</source>
        <translation>Kind:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>名称：</source>
        <translation>Name:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>型号：</source>
        <translation>Model:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>编号：</source>
        <translation>Serial:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>证书编号：</source>
        <translation>Certificate number:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>有效期至：</source>
        <translation>Valid until:</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>standards::LaboratoryDialog</name>
    <message>
        <location filename="../standards/LaboratoryDialog.cpp" line="+29"/>
        <source>实验室名称</source>
        <translation>Laboratory name</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>邮政编码</source>
        <translation>Post code</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>电话</source>
        <translation>Telephone</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>电子邮件</source>
        <translation>E-mail</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>授权证书号</source>
        <translation>Authorisation number</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>绝缘电阻限值</source>
        <translation>Insulation resistance limit</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>恒温槽偏差限值</source>
        <translation>Bath deviation limit</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>证书编号前缀</source>
        <translation>Document number prefix</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>证书编号格式</source>
        <translation>Document number pattern</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>检定周期</source>
        <translation>Period of verification</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>环境温度下限</source>
        <translation>Lowest ambient temperature</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>环境温度上限</source>
        <translation>Highest ambient temperature</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>相对湿度上限</source>
        <translation>Highest relative humidity</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>自动检定离群放宽倍数</source>
        <translation>Station&apos;s outlier widening factor</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>标准器年稳定性</source>
        <translation>Standard&apos;s annual stability</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>重复性最少行数</source>
        <translation>Fewest rows for repeatability</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>合并样本标准差（0 ℃）</source>
        <translation>Pooled standard deviation (0 °C)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>合并样本标准差（100 ℃）</source>
        <translation>Pooled standard deviation (100 °C)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>合并样本标准差（第三点）</source>
        <translation>Pooled standard deviation (third point)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>自热</source>
        <translation>Self-heating</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>三线制引线电阻不平衡</source>
        <translation>Three-wire lead mismatch</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>检定证书给出不确定度（1 是，0 否）</source>
        <translation>Certificates state U (1 yes, 0 no)</translation>
    </message>
    <message>
        <location line="+38"/>
        <source>实验室设置</source>
        <translation>Laboratory Settings</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>设置项</source>
        <translation>Setting</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>值</source>
        <translation>Value</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>单位</source>
        <translation>Unit</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>范围</source>
        <translation>Bounds</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>默认值</source>
        <translation>Default</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <location line="+5"/>
        <location line="+18"/>
        <source>姓名</source>
        <translation>Name</translation>
    </message>
    <message>
        <location line="-18"/>
        <location line="+19"/>
        <source>可签</source>
        <translation>May sign as</translation>
    </message>
    <message>
        <location line="-19"/>
        <location line="+20"/>
        <source>检定员证号</source>
        <translation>Verifier&apos;s certificate</translation>
    </message>
    <message>
        <location line="-20"/>
        <location line="+21"/>
        <location line="+21"/>
        <location line="+14"/>
        <source>有效起</source>
        <translation>Valid from</translation>
    </message>
    <message>
        <location line="-56"/>
        <location line="+22"/>
        <location line="+20"/>
        <location line="+15"/>
        <source>有效至</source>
        <translation>Valid until</translation>
    </message>
    <message>
        <location line="-57"/>
        <source>状态</source>
        <translation>State</translation>
    </message>
    <message>
        <location line="+23"/>
        <location line="+37"/>
        <source>登记</source>
        <translation>Enter</translation>
    </message>
    <message>
        <location line="-35"/>
        <location line="+37"/>
        <source>停用</source>
        <translation>Retire</translation>
    </message>
    <message>
        <location line="-25"/>
        <source>签字人员</source>
        <translation>Signatories</translation>
    </message>
    <message>
        <location line="+5"/>
        <location line="+12"/>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <location line="-12"/>
        <location line="+13"/>
        <source>考核证书号</source>
        <translation>Approval certificate</translation>
    </message>
    <message>
        <location line="-13"/>
        <location line="+16"/>
        <source>测量范围</source>
        <translation>Measuring range</translation>
    </message>
    <message>
        <location line="-16"/>
        <location line="+17"/>
        <source>不确定度或准确度等级</source>
        <translation>Uncertainty or grade</translation>
    </message>
    <message>
        <location line="-16"/>
        <source>标准器</source>
        <translation>Standards</translation>
    </message>
    <message>
        <location line="+27"/>
        <source>归入</source>
        <translation>Put into set</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>计量标准</source>
        <translation>Standard sets</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <location line="+75"/>
        <source>已停用</source>
        <translation>retired</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>在用</source>
        <translation>in use</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>（不属任何计量标准）</source>
        <translation>(no standard set)</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>%1（已停用）</source>
        <translation>%1 (retired)</translation>
    </message>
    <message>
        <location line="+46"/>
        <source>“%1”不是日期，请按 YYYY-MM-DD 填写。</source>
        <translation>“%1” is not a date: write it as YYYY-MM-DD.</translation>
    </message>
</context>
<context>
    <name>standards::StandardsDialog</name>
    <message>
        <location filename="../standards/StandardsDialog.cpp" line="+74"/>
        <source>标准器与校准证书</source>
        <translation>Standard thermometers and calibration certificates</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>标准器“%1”的等级：</source>
        <translation>Grade of the standard “%1”:</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>标准器</source>
        <translation>Standard thermometers</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>显示已停用</source>
        <translation>Show retired</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>序列号</source>
        <translation>Serial number</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>状态</source>
        <translation>Status</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>等级</source>
        <translation>Grade</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>现行证书</source>
        <translation>Certificate in force</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>校准证书（最后一张为现行证书）</source>
        <translation>Calibration certificates (the last one is the current certificate)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>证书编号</source>
        <translation>Certificate number</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>校准日期</source>
        <translation>Calibration date</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>有效期至</source>
        <translation>Valid until</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>备注</source>
        <translation>Remarks</translation>
    </message>
    <message>
        <location line="+0"/>
        <location line="+183"/>
        <source>现行</source>
        <translation>Current</translation>
    </message>
    <message>
        <location line="-183"/>
        <source>已用于记录</source>
        <translation>Used by records</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>新增标准器…</source>
        <translation>New standard thermometer…</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>新增证书…</source>
        <translation>New certificate…</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>修改证书…</source>
        <translation>Edit certificate…</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>停用标准器…</source>
        <translation>Retire standard thermometer…</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>设置等级…</source>
        <translation>Set grade…</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <location line="+80"/>
        <source>已停用</source>
        <translation>Retired</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>在用</source>
        <translation>In use</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>已过期（有效期至 %1）</source>
        <translation>Expired (valid until %1)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>30 天内到期（有效期至 %1）</source>
        <translation>Due within 30 days (valid until %1)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>有效期至 %1</source>
        <translation>Valid until %1</translation>
    </message>
    <message>
        <location line="+76"/>
        <source>已使用</source>
        <translation>Used</translation>
    </message>
    <message>
        <location line="+21"/>
        <source>这张证书已被保存的检定记录使用，不能修改；证书有变化时请新增一张证书。</source>
        <translation>This certificate is used by saved verification records and cannot be edited; when the certificate changes, add a new certificate.</translation>
    </message>
    <message>
        <location line="+77"/>
        <source>停用标准器“%1”？
停用后它不再出现在可选的标准器中；已保存的检定记录不受影响。</source>
        <translation>Retire standard thermometer “%1”?
Once retired it is no longer offered as a standard thermometer; saved verification records are not affected.</translation>
    </message>
</context>
<context>
    <name>stationui::ProfilesDialog</name>
    <message>
        <location filename="../stationui/ProfilesDialog.cpp" line="+67"/>
        <source>仪器配置</source>
        <translation>Instrument profiles</translation>
    </message>
    <message>
        <location line="+29"/>
        <source> 字节</source>
        <translation> bytes</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>识别 (identify)</source>
        <translation>Identify (identify)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>选通道 (select_channel)</source>
        <translation>Select channel (select_channel)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>读电阻 (read_resistance)</source>
        <translation>Read resistance (read_resistance)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>读错误队列 (read_errors)</source>
        <translation>Read error queue (read_errors)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>无错误应答 (no_error，每行一个)</source>
        <translation>No-error replies (no_error, one per line)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>设定槽温 (set_point)</source>
        <translation>Set bath temperature (set_point)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>读设定值 (read_set_point)</source>
        <translation>Read set point (read_set_point)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>读槽温 (read_temperature)</source>
        <translation>Read bath temperature (read_temperature)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>开始时发送的命令 (init，每行一个)</source>
        <translation>Commands at the start (init, one per line)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>命令结束符 (command_end)</source>
        <translation>Command line end (command_end)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>应答结束符 (reply_end)</source>
        <translation>Reply line end (reply_end)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>应答格式 (reply_pattern，一个捕获组)</source>
        <translation>Reply pattern (reply_pattern, one capture)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>过载值 (overload，每行一个)</source>
        <translation>Overload values (overload, one per line)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>通道格式 (channel_pattern)</source>
        <translation>Channel pattern (channel_pattern)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>换通道后等待 (switch_delay_ms)</source>
        <translation>Wait after a switch (switch_delay_ms)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>换通道后舍弃的读数 (discard)</source>
        <translation>Readings discarded after a switch (discard)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>应答超时 (timeout_ms)</source>
        <translation>Reply timeout (timeout_ms)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>超时重发次数 (retries)</source>
        <translation>Resends after a timeout (retries)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>超时后静默时间 (settle_ms)</source>
        <translation>Quiet time after a timeout (settle_ms)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>最长应答 (max_reply)</source>
        <translation>Longest reply (max_reply)</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>模板中 {channel} 代表通道，{value} 代表温度值。内置配置不能修改：先复制（或导入），再修改、检查并保存。</source>
        <translation>In the templates {channel} stands for the channel and {value} for the temperature. Built-in profiles cannot be changed: copy one (or import one), then edit, check and store it.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>导入…</source>
        <translation>Import…</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>导出…</source>
        <translation>Export…</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>检查</source>
        <translation>Check</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>保存到数据库</source>
        <translation>Store in the database</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>导入仪器配置</source>
        <translation>Import an instrument profile</translation>
    </message>
    <message>
        <location line="+0"/>
        <location line="+5"/>
        <source>仪器配置 (*.json)</source>
        <translation>Instrument profiles (*.json)</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>导出仪器配置</source>
        <translation>Export the instrument profile</translation>
    </message>
    <message>
        <location line="+59"/>
        <source>%1（内置）</source>
        <translation>%1 (built-in)</translation>
    </message>
    <message>
        <location line="+37"/>
        <source>数据库中的此配置无法读取：%1</source>
        <translation>This profile kept in the database cannot be read: %1</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>内置配置</source>
        <translation>Built-in profile</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>实验室配置（保存在数据库中）</source>
        <translation>Laboratory&apos;s profile (kept in the database)</translation>
    </message>
    <message>
        <location line="+69"/>
        <source>%1-副本</source>
        <translation>%1-copy</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>%1-副本%2</source>
        <translation>%1-copy%2</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>副本：修改后检查并保存到数据库</source>
        <translation>Copy: edit it, then check it and store it in the database</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>无法读取 %1：%2</source>
        <translation>Cannot read %1: %2</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>%1 不是可用的仪器配置：%2</source>
        <translation>%1 is no usable instrument profile: %2</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>导入自 %1：检查后保存到数据库</source>
        <translation>Imported from %1: check it, then store it in the database</translation>
    </message>
    <message>
        <location line="+9"/>
        <location line="+17"/>
        <location line="+16"/>
        <location line="+13"/>
        <source>配置有误：%1</source>
        <translation>The profile is wrong: %1</translation>
    </message>
    <message>
        <location line="-40"/>
        <source>无法写入 %1：%2</source>
        <translation>Cannot write %1: %2</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>已导出到 %1</source>
        <translation>Exported to %1</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>配置 %1 检查无误。</source>
        <translation>Profile %1 checked: no errors.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>数据库不可用，无法保存仪器配置。</source>
        <translation>The database is unavailable; the instrument profile cannot be stored.</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>实验室配置 %1 已存在。要用现在的内容替换它吗？</source>
        <translation>The laboratory&apos;s profile %1 exists already. Replace it with this one?</translation>
    </message>
</context>
<context>
    <name>stationui::SessionsDialog</name>
    <message>
        <location filename="../stationui/SessionsDialog.cpp" line="+15"/>
        <source>进行中（程序中断）</source>
        <translation>Running (the program was interrupted)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>已暂停</source>
        <translation>Paused</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>读数完成，记录未保存</source>
        <translation>Readings complete, records not saved</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>继续未完成的检定</source>
        <translation>Continue an unfinished verification</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>编号</source>
        <translation>No.</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>开始时间</source>
        <translation>Started</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>操作员</source>
        <translation>Operator</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>工位</source>
        <translation>Station</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>状态</source>
        <translation>Status</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>说明</source>
        <translation>Remark</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>继续此检定</source>
        <translation>Continue this verification</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>数据库中保存的未完成检定（最新的在前）：</source>
        <translation>Unfinished verifications kept in the database (newest first):</translation>
    </message>
</context>
<context>
    <name>stationui::StationWindow</name>
    <message>
        <location filename="../stationui/StationWindow.cpp" line="+82"/>
        <source>约 %1 小时 %2 分</source>
        <translation>about %1 h %2 min</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>约 %1 分 %2 秒</source>
        <translation>about %1 min %2 s</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>约 %1 秒</source>
        <translation>about %1 s</translation>
    </message>
    <message>
        <location line="+33"/>
        <source>自动检定</source>
        <translation>Automatic verification</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>空：无恒温槽控制器，由操作员移槽</source>
        <translation>Empty: no bath controller, the operator moves the load</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>仪器配置…</source>
        <translation>Instrument profiles…</translation>
    </message>
    <message>
        <location line="+15"/>
        <source> 分钟</source>
        <translation> min</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>在</source>
        <translation>over</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>内</source>
        <translation>(band over time)</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>测量仪表地址</source>
        <translation>Meter&apos;s address</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>恒温槽控制器地址</source>
        <translation>Bath controller&apos;s address</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>仪器配置</source>
        <translation>Profile</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>恒温槽控制器配置</source>
        <translation>Bath controller profile</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>稳定判据</source>
        <translation>Stability</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>稳定等待上限</source>
        <translation>Settle time-out</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>读数次数</source>
        <translation>Reading count</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>第三点 t / °C</source>
        <translation>Third point t / °C</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>标准器波动时重测次数</source>
        <translation>Retakes when the standard moves</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>操作员</source>
        <translation>Operator</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>仪器</source>
        <translation>Instruments</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>检定</source>
        <translation>Verification</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>开始</source>
        <translation>Start</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>暂停</source>
        <translation>Pause</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>继续</source>
        <translation>Continue</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>接受超限读数</source>
        <translation>Accept outliers</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>此后这支温度计超出窗口的读数照样采用，并在记录中注明已由操作员接受</source>
        <translation>From now on this thermometer&apos;s readings outside their window are used, each marked in its record as accepted by the operator</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>继续未完成的检定…</source>
        <translation>Continue an unfinished one…</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>全部保存为记录</source>
        <translation>Save all as records</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>在主窗口中打开</source>
        <translation>Open in the main window</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>新的检定</source>
        <translation>New verification</translation>
    </message>
    <message>
        <location line="+30"/>
        <source>%v / %m 个读数</source>
        <translation>%v / %m readings</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>检定点</source>
        <translation>Point</translation>
    </message>
    <message>
        <location line="+2"/>
        <location line="+51"/>
        <source>通道</source>
        <translation>Channel</translation>
    </message>
    <message>
        <location line="-49"/>
        <source>剩余时间</source>
        <translation>Time left</translation>
    </message>
    <message>
        <location line="+23"/>
        <location line="+439"/>
        <source>填好通道表和仪器地址后按“开始”。</source>
        <translation>Fill in the table of channels and the instruments&apos; addresses, then press “Start”.</translation>
    </message>
    <message>
        <location line="-413"/>
        <source>出厂编号</source>
        <translation>Serial No.</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>分度号</source>
        <translation>Sensor</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>等级</source>
        <translation>Class</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>接线</source>
        <translation>Wiring</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>表5结论
0℃</source>
        <translation>Table 5
0℃</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>表5结论
100℃</source>
        <translation>Table 5
100℃</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>表1△ti
0℃</source>
        <translation>Table 1 △ti
0℃</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>表1结论
0℃</source>
        <translation>Table 1
0℃</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>表1△ti
100℃</source>
        <translation>Table 1 △ti
100℃</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>表1结论
100℃</source>
        <translation>Table 1
100℃</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>表1△ti
t℃</source>
        <translation>Table 1 △ti
t℃</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>表1结论
t℃</source>
        <translation>Table 1
t℃</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>α</source>
        <translation>α</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>α结论</source>
        <translation>α verdict</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>总结论</source>
        <translation>Verdict</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>记录号</source>
        <translation>Record No.</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>说明</source>
        <translation>Remark</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>标准器</source>
        <translation>Standard</translation>
    </message>
    <message>
        <location line="+69"/>
        <source>与测量仪表相同</source>
        <translation>Same as the meter</translation>
    </message>
    <message>
        <location line="+88"/>
        <source>仪器地址有误：%1</source>
        <translation>An instrument&apos;s address is wrong: %1</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>请填写操作员。</source>
        <translation>Enter the operator.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>请选择标准器。</source>
        <translation>Choose the standard thermometer.</translation>
    </message>
    <message>
        <location line="+30"/>
        <source>仪器配置不能使用：%1</source>
        <translation>The instrument profile cannot be used: %1</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>实验室的设置有误：%1</source>
        <translation>The laboratory settings are wrong: %1</translation>
    </message>
    <message>
        <location line="+23"/>
        <source>检定计划有误：%1</source>
        <translation>The plan is wrong: %1</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>数据库不可用，没有可继续的检定。</source>
        <translation>The database is unavailable; there is no verification to continue.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>数据库中没有未完成的检定。</source>
        <translation>The database holds no unfinished verification.</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>检定 %1 无法继续：%2</source>
        <translation>Verification %1 cannot be continued: %2</translation>
    </message>
    <message>
        <location line="+89"/>
        <source>正在连接仪器…</source>
        <translation>Connecting to the instruments…</translation>
    </message>
    <message>
        <location line="+9"/>
        <location line="+83"/>
        <source>正在暂停：当前这一步完成后停下…</source>
        <translation>Pausing: stops once the current step is done…</translation>
    </message>
    <message>
        <location line="-55"/>
        <source>本次检定的结果还没有保存为记录。仍要开始新的检定吗？（检定保存在数据库中，以后可以继续）</source>
        <translation>This verification&apos;s results are not saved as records yet. Start a new verification anyway? (The verification is kept in the database and can be continued later.)</translation>
    </message>
    <message>
        <location line="+37"/>
        <source>正在把恒温槽设定到 %1 °C…</source>
        <translation>Setting the bath to %1 °C…</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>等待 %1 °C 稳定：标准器温度在 %2 s 内的变化不超过 %3 mK 时开始读数。</source>
        <translation>Waiting for %1 °C to be stable: the readings start when the standard&apos;s temperature stays within %3 mK over %2 s.</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>正在读数：%1 °C，通道 %2。</source>
        <translation>Reading: %1 °C, channel %2.</translation>
    </message>
    <message>
        <location line="+18"/>
        <location line="+14"/>
        <source>%1 °C（第 %2 点，共 %3 点）</source>
        <translation>%1 °C (point %2 of %3)</translation>
    </message>
    <message>
        <location line="-13"/>
        <source>恒温槽</source>
        <translation>bath</translation>
    </message>
    <message>
        <location line="+15"/>
        <source>请把标准器和被检温度计移入 %1 °C 的恒温槽，放好后按“继续”。</source>
        <translation>Move the standard and the thermometers into the %1 °C bath, then press “Continue”.</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>仪器故障，检定已暂停：%1
排除故障后按“继续”，从出错的那一步接着检定。</source>
        <translation>Instrument fault, the verification is paused: %1
Once the fault is cleared press “Continue” to go on from the step that failed.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>读数不可信，检定已暂停：%1
按“继续”重测这一行；温度计确已漂移时按“接受超限读数”。</source>
        <translation>A reading was refused, the session is paused: %1
Press Continue to take the row again; if the thermometer has really drifted, press Accept outliers.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>读数不可信，检定已暂停：%1
按“继续”重测这一行。</source>
        <translation>A reading was refused, the session is paused: %1
Press Continue to take the row again.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>恒温槽未能稳定，检定已暂停：%1
检查恒温槽后按“继续”，重新等待稳定。</source>
        <translation>The bath did not settle, the session is paused: %1
Check the bath, then press Continue to wait for it again.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>数据库写入失败，检定已暂停：%1
按“继续”重试。</source>
        <translation>Writing to the database failed, the verification is paused: %1
Press “Continue” to try again.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>计算出错，检定已暂停：%1</source>
        <translation>A calculation failed, the verification is paused: %1</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>检定已暂停。按“继续”接着检定。</source>
        <translation>The verification is paused. Press “Continue” to go on.</translation>
    </message>
    <message>
        <location line="+31"/>
        <source>全部完成</source>
        <translation>All done</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>检定完成：全部读数已取得，结果见表。按“全部保存为记录”保存。</source>
        <translation>Verification complete: every reading is taken, the results are in the table. Press “Save all as records” to save them.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>检定完成：全部读数已取得，结果见表。（数据库不可用，不能保存记录。）</source>
        <translation>Verification complete: every reading is taken, the results are in the table. (The database is unavailable; records cannot be saved.)</translation>
    </message>
    <message>
        <location line="+21"/>
        <source>数据库不可用，无法保存记录。</source>
        <translation>The database is unavailable; the records cannot be saved.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>记录没有保存：%1</source>
        <translation>The records were not saved: %1</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>没有可保存的记录。</source>
        <translation>There are no records to save.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>已保存 %1 条记录（记录号 %2 – %3），每条记录带有原始读数。</source>
        <translation>%1 records saved (record No. %2 – %3), each with its raw readings.</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>请在表中选择一支被检温度计。</source>
        <translation>Select a thermometer in the table.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>%1 没有可打开的结果：%2</source>
        <translation>%1 has no result to open: %2</translation>
    </message>
    <message>
        <location line="+68"/>
        <source>检定正在进行。暂停检定并关闭窗口吗？（已取得的读数保存在数据库中，以后可以继续）</source>
        <translation>A verification is running. Pause it and close the window? (The readings taken are kept in the database; it can be continued later.)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>检定正在进行。暂停检定并关闭窗口吗？</source>
        <translation>A verification is running. Pause it and close the window?</translation>
    </message>
</context>
<context>
    <name>stationui::TemperatureChart</name>
    <message>
        <location filename="../stationui/TemperatureChart.cpp" line="+45"/>
        <source>标准器温度 / °C</source>
        <translation>Standard&apos;s temperature / °C</translation>
    </message>
    <message>
        <location line="+51"/>
        <source>%1 °C 点</source>
        <translation>%1 °C point</translation>
    </message>
</context>
<context>
    <name>verification</name>
    <message>
        <location filename="Language.cpp" line="+17"/>
        <source>合格</source>
        <translation>Pass</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>不合格</source>
        <translation>Fail</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>绕线元件-50～250,膜式元件0～150</source>
        <translation>Wire-wound -50…250, film 0…150</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>绕线元件-100～450,膜式元件-30～300</source>
        <translation>Wire-wound -100…450, film -30…300</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>绕线元件-196～600,膜式元件-50～500</source>
        <translation>Wire-wound -196…600, film -50…500</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>绕线元件-196～600,膜式元件-50～600</source>
        <translation>Wire-wound -196…600, film -50…600</translation>
    </message>
</context>
</TS>
